#pragma once

#include "cloud/docdb/CallerIdentity.h"
#include "cloud/docdb/ResourcePath.h"
#include "cloud/docdb/Value.h"

#include <QHash>
#include <functional>
#include <optional>
#include <vector>

namespace mk::docdb {

enum class RuleOperation { get, list, create, update, remove };

// One access to judge. For writes, oldData is the document before the write
// (or the batch) and newData after it; a missing document is nullptr.
struct RuleRequest {
    const CallerIdentity& caller;
    RuleOperation operation;
    const ResourcePath& path;
    const Map* oldData = nullptr;
    const Map* newData = nullptr;
    // Reads another document as the write (or whole batch) would leave it;
    // nullopt when it does not exist.
    std::function<std::optional<Map>(const ResourcePath&)> lookup;

    bool isRead() const { return operation == RuleOperation::get || operation == RuleOperation::list; }
    bool isWrite() const { return !isRead(); }
};

// What a rule sees: the request plus the values its pattern's wildcards bound.
struct RuleContext {
    const RuleRequest& request;
    const QHash<QString, QString>& bindings;

    QString bound(const QString& name) const { return bindings.value(name); }
    bool callerIs(const QString& id) const { return request.caller.hasId(id); }
    // The document's data as it is after a write, or as stored for a read.
    const Map* data() const { return request.newData ? request.newData : request.oldData; }
};

using Rule = std::function<bool(const RuleContext&)>;

// Rules keyed by path pattern. A pattern is a document path whose segments may
// be wildcards ("{uid}") and whose last segment may be "**" (any number of
// further segments, including none). An access is allowed when at least one
// rule whose pattern matches allows it; with no matching rule it is refused.
class Rules {
public:
    void add(const QString& pattern, Rule rule);
    bool allows(const RuleRequest& request) const;

    // A signed-in user reads and writes only its own tree, mk_users/{uid}/**,
    // where uid is one of the caller's ids.
    static Rules defaults();

private:
    struct Entry {
        QStringList segments;
        bool recursive = false;
        Rule rule;
    };
    static bool match(const Entry& entry, const ResourcePath& path, QHash<QString, QString>& bindings);

    std::vector<Entry> m_entries;
};

} // namespace mk::docdb
