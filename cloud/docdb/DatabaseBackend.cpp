/*
 * Builds a row listener on top of an ordinary query listener. The first good snapshot is fed to
 * the sink in runs and then announced; later ones pass on only their changes.
 */
#include "cloud/docdb/DatabaseBackend.h"

#include <any>
#include <utility>

namespace mk::docdb {

namespace {

// Records shaped at a time.
constexpr size_t kRunRows = 256;

} // namespace

quint64 DatabaseBackend::listenRows(std::shared_ptr<const ClientLink> client, const ResourcePath& collection,
                                    std::shared_ptr<ListenerFlag> flag, const RowSink& firstRows, RowCallback callback)
{
    // Only the collection is set, so the query keeps its defaults otherwise.
    QueryDefinition whole;
    whole.collection = collection;
    // Deliveries of one listener run one after another on the client's
    // thread, so the mark needs no lock.
    auto heardFirst = std::make_shared<bool>(false);
    return listenQuery(std::move(client), whole, std::move(flag),
                       [firstRows, callback = std::move(callback), heardFirst](const Result<QuerySnapshot>& r) {
                           // An error leaves the mark unset, so the first good snapshot after it
                           // still counts as the first delivery.
                           if (!r.ok()) {
                               callback(r.error());
                               return;
                           }
                           RowDelivery delivery;
                           delivery.unreadable = r->unreadablePaths();
                           if (!std::exchange(*heardFirst, true)) {
                               delivery.first = true;
                               // The runs point into the snapshot, which
                               // holds the records.
                               RowSink::Run run;
                               // Shapes and delivers one run, then empties it for the next. With
                               // 600 readable documents the sink gets runs of 256, 256 and 88.
                               const auto hand = [&] {
                                   std::any shaped = firstRows.shape(run);
                                   firstRows.take(shaped);
                                   run.clear();
                               };
                               for (const DocumentSnapshot& doc : *r) {
                                   // A snapshot of a missing document has no record and adds no
                                   // row.
                                   if (const auto record = doc.record())
                                       run.push_back(record.get());
                                   if (run.size() == kRunRows)
                                       hand();
                               }
                               // Hands over the remainder. An empty collection or an exact
                               // multiple such as 512 leaves none, so the sink never sees an empty
                               // run.
                               if (!run.empty())
                                   hand();
                           } else {
                               delivery.changes = r->documentChanges();
                           }
                           // Comes after the sink has taken the rows, so the callback can rely on
                           // them being there.
                           callback(delivery);
                       });
}

} // namespace mk::docdb
