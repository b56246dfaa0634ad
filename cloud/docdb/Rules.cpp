#include "cloud/docdb/Rules.h"

namespace mk::docdb {

void Rules::add(const QString& pattern, Rule rule)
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
    entry.rule = std::move(rule);
    m_entries.push_back(std::move(entry));
}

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
        RuleBindings bindings;
        if (match(entry, request.path, bindings) && entry.rule(RuleContext{request, bindings}))
            return true;
    }
    return false;
}

Rules Rules::defaults()
{
    Rules rules;
    rules.add(QStringLiteral("mk_users/{x}/**"),
              [](const RuleContext& c) { return c.callerIs(c.bound(QStringLiteral("x"))); });
    return rules;
}

} // namespace mk::docdb
