#pragma once

// What the engine's own files share and no client sees: the live state of a
// listener and the small helpers more than one part of the engine needs.

#include "cloud/docdb/Engine.h"

#include <QMetaObject>
#include <algorithm>
#include <unordered_map>

namespace mk::docdb {

// Not noexcept on purpose: libstdc++ then keeps each node's hash, so a
// lookup or a rehash over thousands of ids compares stored hashes instead of
// hashing the neighbours' ids again (a batch touches every id several times).
struct IdHash {
    size_t operator()(const QString& id) const { return qHash(id); }
};

// Documents by id, where no order is needed.
template <typename T>
using ById = std::unordered_map<QString, T, IdHash>;

struct Engine::Target {
    quint64 id = 0;
    std::shared_ptr<const ClientLink> client;
    std::shared_ptr<ListenerFlag> flag;
    bool isDocument = false;
    // The document's path, or the query's collection.
    ResourcePath path;
    QueryDefinition query;
    DocumentCallback onDocument;
    QueryCallback onQuery;
    // A row listener (listenRows): it holds no document, only each one's id
    // and version, in id order, and delivers what changed.
    bool isRows = false;
    RowCallback onRows;
    struct Row {
        QString id;
        qint64 version = 0;
    };
    std::vector<Row> rows;
    // The row with this id, or end.
    std::vector<Row>::iterator rowAt(const QString& docId, bool& found)
    {
        auto at = std::lower_bound(rows.begin(), rows.end(), docId,
                                   [](const Row& r, const QString& key) { return r.id < key; });
        found = at != rows.end() && at->id == docId;
        return at;
    }
    // Since the previous delivery, each changed document of a row listener:
    // whether that delivery held it, and the document now (null: gone).
    struct RowTouch {
        bool wasHeld = false;
        std::shared_ptr<const DocumentRecord> now;
    };
    ById<RowTouch> rowsTouched;
    // The live result, kept so a write only re-evaluates the documents it
    // touched: the document itself, or every matching document by id.
    std::shared_ptr<const DocumentRecord> document;
    // The matches in the query's order, before any limit: patched per write
    // and shared with the snapshots that deliver it (copied only when a
    // snapshot still holds it).
    std::shared_ptr<std::vector<DocumentSnapshot>> ordered;
    // The matches by id, for a query with an order of its own. Without one
    // the ordered list is in id order already and is searched instead: a
    // second index of a large collection would cost a node per document
    // on every listener's first load.
    ById<std::shared_ptr<const DocumentRecord>> matches;
    bool idOrdered() const { return query.orderBy.empty(); }
    // The match with this id, or null.
    std::shared_ptr<const DocumentRecord> held(const QString& docId) const
    {
        if (!idOrdered()) {
            const auto it = matches.find(docId);
            return it == matches.end() ? nullptr : it->second;
        }
        const auto at = std::lower_bound(
            ordered->begin(), ordered->end(), docId,
            [](const DocumentSnapshot& d, const QString& key) { return d.path().segments().last() < key; });
        return at != ordered->end() && at->path().segments().last() == docId ? at->record() : nullptr;
    }
    // Every match, in no particular order.
    template <typename Visit>
    void forEachMatch(Visit&& visit) const
    {
        if (idOrdered()) {
            for (const DocumentSnapshot& d : *ordered)
                visit(d.record());
        } else {
            for (const auto& [docId, record] : matches)
                visit(record);
        }
    }
    // Since the previous delivery: each changed document's record as that
    // delivery had it (null when it did not hold it).
    ById<std::shared_ptr<const DocumentRecord>> touched;
    // Whether, since the previous delivery, the ordered list only had
    // documents replaced where they stood; then each touched document's
    // place in it is its place now and in the previous delivery alike.
    bool onlyInPlace = true;
    ById<qsizetype> inPlaceIndex;
    // What a limited query delivered last, to compare the next window with.
    std::vector<DocumentSnapshot> deliveredWindow;
    // A delivery is queued on the client's thread; later writes join it.
    bool queued = false;
    bool initialPending = true;
    // What a limited query delivered last, to skip deliveries when a change
    // falls outside its window.
    std::vector<const DocumentRecord*> lastWindow;
    // The collection's documents that could not be decoded, as the caller
    // may hear of them; named in every delivery.
    QStringList unreadable;
    // Who the delivered documents were last checked for.
    std::optional<CallerIdentity> checkedFor;
    bool checkedAsAdmin = false;
};

// Runs fn on the client's thread, later; dropped when the client is gone.
inline void postToClient(const ClientLink& client, std::function<void()> fn)
{
    if (QObject* context = client.context.data())
        QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

inline Error damaged(const ResourcePath& path, const Error& error)
{
    return Error::dataLoss(
        QStringLiteral("The stored document %1 cannot be read: %2").arg(path.toString(), error.message));
}

} // namespace mk::docdb
