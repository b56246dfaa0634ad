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
    entry.rule = std::move(rule);
    m_entries.push_back(std::move(entry));
}

bool Rules::match(const Entry& entry, const ResourcePath& path, QHash<QString, QString>& bindings)
{
    const QStringList& segs = path.segments();
    if (segs.size() < entry.segments.size() || (!entry.recursive && segs.size() != entry.segments.size()))
        return false;
    for (qsizetype i = 0; i < entry.segments.size(); ++i) {
        const QString& p = entry.segments[i];
        if (p.startsWith(QLatin1Char('{')) && p.endsWith(QLatin1Char('}')))
            bindings.insert(p.mid(1, p.size() - 2), segs[i]);
        else if (p != segs[i])
            return false;
    }
    return true;
}

bool Rules::allows(const RuleRequest& request) const
{
    for (const Entry& entry : m_entries) {
        QHash<QString, QString> bindings;
        if (match(entry, request.path, bindings) && entry.rule(RuleContext{request, bindings}))
            return true;
    }
    return false;
}

Rules Rules::defaults()
{
    Rules rules;
    rules.add(QStringLiteral("mk_users/{x}/**"), [](const RuleContext& c) { return c.callerIs(c.bound(QStringLiteral("x"))); });
    return rules;
}

} // namespace mk::docdb
