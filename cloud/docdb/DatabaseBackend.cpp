#include "cloud/docdb/DatabaseBackend.h"

#include <utility>

namespace mk::docdb {

quint64 DatabaseBackend::listenRows(std::shared_ptr<const ClientLink> client, const ResourcePath& collection,
                                    std::shared_ptr<ListenerFlag> flag, const RowSink& firstRows, RowCallback callback)
{
    QueryDefinition whole;
    whole.collection = collection;
    // Deliveries of one listener run one after another on the client's
    // thread, so the mark needs no lock.
    auto heardFirst = std::make_shared<bool>(false);
    return listenQuery(std::move(client), whole, std::move(flag),
                       [firstRows, callback = std::move(callback), heardFirst](const Result<QuerySnapshot>& r) {
                           if (!r.ok()) {
                               callback(r.error());
                               return;
                           }
                           RowDelivery delivery;
                           delivery.unreadable = r->unreadablePaths();
                           if (!std::exchange(*heardFirst, true)) {
                               delivery.first = true;
                               for (const DocumentSnapshot& doc : *r)
                                   if (const auto record = doc.record())
                                       firstRows(*record);
                           } else {
                               delivery.changes = r->documentChanges();
                           }
                           callback(delivery);
                       });
}

} // namespace mk::docdb
