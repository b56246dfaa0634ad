/*
 * Judges accesses against path patterns, refusing whatever no rule allows. Patterns are split
 * once, when added; each check compares their segments with the path's and hands the rule the
 * wildcard values. The first rule to allow ends the search, so a rule can only grant, never veto
 * another. Judging a whole collection at once takes only rules that cannot depend on the document.
 */
#include "cloud/docdb/Rules.h"

namespace mk::docdb {

void Rules::add(const QString& pattern, Rule rule, RuleInput reads)
{
    Entry entry;
    entry.segments = pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!entry.segments.isEmpty() && entry.segments.last() == QLatin1String("**")) {
        entry.segments.removeLast();
        entry.recursive = true;
    }
    for (QString& segment : entry.segments) {
        const bool wildcard = segment.startsWith(QLatin1Char('{')) && segment.endsWith(QLatin1Char('}'));
        if (wildcard)
            segment = segment.mid(1, segment.size() - 2);
        entry.wildcard.append(wildcard);
    }
    entry.reads = reads;
    entry.rule = std::move(rule);
    m_entries.push_back(std::move(entry));
}

// Bindings point into the entry and the path, so both must outlive them. A mismatch can leave some
// already appended.
bool Rules::match(const Entry& entry, const ResourcePath& path, RuleBindings& bindings)
{
    const PathSegments segs = path.segments();
    if (segs.size() < entry.segments.size() || (!entry.recursive && segs.size() != entry.segments.size()))
        return false;
    for (qsizetype i = 0; i < entry.segments.size(); ++i) {
        if (entry.wildcard[i])
            bindings.append({entry.segments[i], &segs[i]});
        else if (entry.segments[i] != segs[i])
            return false;
    }
    return true;
}

bool Rules::allows(const RuleRequest& request) const
{
    for (const Entry& entry : m_entries) {
        // Fresh for each entry, so a failed match leaves nothing for the next rule.
        RuleBindings bindings;
        if (match(entry, request.path, bindings) && entry.rule(RuleContext{request, bindings}))
            return true;
    }
    return false;
}

bool Rules::allowsEveryDocumentIn(const CallerIdentity& caller, RuleOperation op, const ResourcePath& collection) const
{
    if (!collection.isCollection())
        return false;
    const PathSegments segs = collection.segments();
    // Static because the request keeps only references to its lookups.
    static const std::function<std::optional<Map>(const ResourcePath&)> nothing = [](const ResourcePath&) {
        return std::optional<Map>();
    };
    for (const Entry& entry : m_entries) {
        // The same verdict for every document needs a rule that reads no
        // document and whose pattern binds nothing below the collection: a
        // recursive one no longer than the collection's path. Any other is
        // left to the judgement of each document.
        if (entry.reads != RuleInput::callerAndBindings || !entry.recursive || entry.segments.size() > segs.size())
            continue;
        RuleBindings bindings;
        bool matches = true;
        for (qsizetype i = 0; i < entry.segments.size() && matches; ++i) {
            if (entry.wildcard[i])
                bindings.append({entry.segments[i], &segs[i]});
            else
                matches = entry.segments[i] == segs[i];
        }
        if (!matches)
            continue;
        // The path here is the collection's own, with no data: the rule must not look at either.
        const RuleRequest request{caller, op, collection, nullptr, nullptr, nothing, nothing};
        if (entry.rule(RuleContext{request, bindings}))
            return true;
    }
    return false;
}

} // namespace mk::docdb
