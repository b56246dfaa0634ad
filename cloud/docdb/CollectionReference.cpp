#include "cloud/docdb/CollectionReference.h"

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

QString CollectionReference::generateId()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString id(20, Qt::Uninitialized);
    auto* random = QRandomGenerator::system();
    for (QChar& c : id)
        c = QLatin1Char(alphabet[random->bounded(62)]);
    return id;
}

} // namespace mk::docdb
