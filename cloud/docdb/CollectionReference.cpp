/*
 * Makes document references below a collection's path, with given or random ids, and attaches row
 * listeners through the database's backend.
 */
#include "cloud/docdb/CollectionReference.h"

#include "cloud/docdb/Database.h"
#include "cloud/docdb/DatabaseBackend.h"

#include <QRandomGenerator>

namespace mk::docdb {

CollectionReference::CollectionReference(Database* database, ResourcePath path)
    : Query(database, QueryDefinition{std::move(path), {}, {}, std::nullopt, std::nullopt})
{
}

DocumentReference CollectionReference::document(const QString& id) const
{
    return DocumentReference(m_db, path().document(id));
}

DocumentReference CollectionReference::document() const
{
    return document(generateId());
}

ListenerRegistration CollectionReference::addRowListener(RowSink firstRows, RowCallback listener) const
{
    // The backend and the returned registration share this one flag, so it has to exist before the
    // listener is registered.
    auto flag = std::make_shared<ListenerFlag>();
    const quint64 id = m_db->backend()->listenRows(m_db->link(), path(), flag, firstRows, std::move(listener));
    return ListenerRegistration(m_db->backend(), id, flag);
}

QString CollectionReference::generateId()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString id(20, Qt::Uninitialized);
    auto* random = QRandomGenerator::system();
    // bounded(62) gives 0 to 61, which covers the 26 + 26 + 10 characters and leaves out the
    // terminating zero. Nothing checks for an id already in use; uniqueness rests on the 62^20,
    // about 7e35, possible ids.
    for (QChar& c : id)
        c = QLatin1Char(alphabet[random->bounded(62)]);
    return id;
}

} // namespace mk::docdb
