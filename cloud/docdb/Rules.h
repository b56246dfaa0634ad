#pragma once

#include "cloud/docdb/CallerIdentity.h"
#include "cloud/docdb/ResourcePath.h"
#include "cloud/docdb/Value.h"

#include <QVarLengthArray>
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
    // nullopt when it does not exist. Held by reference: a request lives only
    // for one check, and a batch checks thousands.
    const std::function<std::optional<Map>(const ResourcePath&)>& lookup;
    // Reads another document as it was before the write (or batch); for a
    // read the same as lookup. Rules that hang on ownership judge with it, so
    // a batch cannot first make its caller an owner and then use the right.
    const std::function<std::optional<Map>(const ResourcePath&)>& lookupBefore;

    bool isRead() const { return operation == RuleOperation::get || operation == RuleOperation::list; }
    bool isWrite() const { return !isRead(); }
};

// Wildcard names and the path segments they matched (owned by the request's
// path, so reading one back shares the text instead of copying it).
using RuleBindings = QVarLengthArray<std::pair<QStringView, const QString*>, 4>;

// What a rule sees: the request plus the values its pattern's wildcards bound.
struct RuleContext {
    const RuleRequest& request;
    const RuleBindings& bindings;

    QString bound(const QString& name) const
    {
        for (const auto& [key, value] : bindings)
            if (key == name)
                return *value;
        return {};
    }
    bool callerIs(const QString& id) const { return request.caller.hasId(id); }
    // The document's data as it is after a write, or as stored for a read.
    const Map* data() const { return request.newData ? request.newData : request.oldData; }
};

using Rule = std::function<bool(const RuleContext&)>;

// What a rule reads to decide. One that reads only the caller, the operation
// and the wildcards its pattern bound gives one answer for every document
// below those wildcards, so a query over a whole collection can be judged
// once instead of once per document.
enum class RuleInput { anything, callerAndBindings };

// Rules keyed by path pattern. A pattern is a document path whose segments may
// be wildcards ("{uid}") and whose last segment may be "**" (any number of
// further segments, including none). An access is allowed when at least one
// rule whose pattern matches allows it; with no matching rule it is refused.
// The rules name no collection of their own: the application gives its set
// (access/AccessRules), and an engine given none refuses every client call.
class Rules {
public:
    void add(const QString& pattern, Rule rule, RuleInput reads = RuleInput::anything);
    bool allows(const RuleRequest& request) const;
    // Whether `op` is allowed on every document of `collection`, whatever it
    // holds, by a rule that reads only the caller and bindings the collection's
    // own segments make. False says nothing: each document is then judged.
    //
    // Invariant: true only where allows() would answer true for each document
    // of the collection, with any data and any other documents.
    bool allowsEveryDocumentIn(const CallerIdentity& caller, RuleOperation op, const ResourcePath& collection) const;

private:
    struct Entry {
        QStringList segments;
        // For each segment, whether it is a wildcard.
        QList<bool> wildcard;
        bool recursive = false;
        RuleInput reads = RuleInput::anything;
        Rule rule;
    };
    static bool match(const Entry& entry, const ResourcePath& path, RuleBindings& bindings);

    std::vector<Entry> m_entries;
};

} // namespace mk::docdb
