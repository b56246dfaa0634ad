// Live listeners on the shared-template records the user owns or belongs to.
#include "store/FirestoreService.h"

#include "cloud/docdb/Database.h"
#include "diagnostics/DiagnosticLog.h"
#include "store/ListOrders.h"

namespace mk {

namespace {

// An absent field and a field that is not a string both give nullopt, while a stored empty string
// comes back as an engaged value.
std::optional<QString> stringField(const docdb::Map& data, const char* key)
{
    const docdb::Value* v = data.value(QString::fromLatin1(key));
    const QString* s = v ? v->asString() : nullptr;
    return s ? std::optional<QString>(*s) : std::nullopt;
}

} // namespace

// Brings the attached listeners in line with the wanted ids: the reference ids plus the
// sharedTemplateId values found on m_templates. With listeners on a and b and wanted ids b and c,
// a is removed, b stays attached and c is added.
void FirestoreService::updateDirectSharedTemplateListeners()
{
    QSet<QString> wanted = m_sharedTemplateReferenceIds;
    for (const TaskTemplate& t : m_templates)
        if (t.sharedTemplateId)
            wanted.insert(*t.sharedTemplateId);
    // Invalid ids leave the set before the comparison below, so none of them reaches the document
    // path. Erasing yields the next iterator, which is why only the keeping branch advances.
    for (auto it = wanted.begin(); it != wanted.end();) {
        if (StorePaths::isValidSegment(*it)) {
            ++it;
            continue;
        }
        m_log.add(DiagnosticLog::Level::Error, QStringLiteral("sync"),
                  QStringLiteral("shared_template_id_invalid; listener not attached"));
        it = wanted.erase(it);
    }

    for (auto it = m_directSharedTemplateListeners.begin(); it != m_directSharedTemplateListeners.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        // The map entry goes last because it.key() is still needed to clear the cache.
        it->remove();
        dropSharedTemplateCache(it.key());
        it = m_directSharedTemplateListeners.erase(it);
    }
    QStringList added = wanted.values();
    // A QSet has no defined order, so sorting makes the order of attaching predictable.
    added.sort();
    using DR = docdb::Result<docdb::DocumentSnapshot>;
    for (const QString& id : added) {
        if (m_directSharedTemplateListeners.contains(id))
            continue;
        m_directSharedTemplateListeners.insert(id, m_paths.sharedTemplateMetaDocument(id).addSnapshotListener(
                                                       whileCurrent([this, id](const DR& r) { onSharedTemplateInfo(id, r); })));
    }
    // Needed even when no listener changed, because the own template ids used as a filter come
    // from m_templates.
    refreshIncomingSharedTemplates();
}

// Each setter receives a whole new map and is called only if the id was present. The incoming list
// is not rebuilt here, so callers must run refreshIncomingSharedTemplates afterwards.
void FirestoreService::dropSharedTemplateCache(const QString& sharedTemplateId)
{
    if (m_sharedTemplateDetails.contains(sharedTemplateId)) {
        auto copy = m_sharedTemplateDetails;
        copy.remove(sharedTemplateId);
        setSharedTemplateDetails(std::move(copy));
    }
    if (m_sharedTemplateMembers.contains(sharedTemplateId)) {
        auto copy = m_sharedTemplateMembers;
        copy.remove(sharedTemplateId);
        setSharedTemplateMembers(std::move(copy));
    }
}

void FirestoreService::onSharedTemplateInfo(const QString& sharedTemplateId, const docdb::Result<docdb::DocumentSnapshot>& r)
{
    // An error keeps the cached details and members; only an answer without a usable template
    // clears them.
    if (!r.ok()) {
        logError(QStringLiteral("direct_shared_template_listener_error"), r.error());
        return;
    }
    // Stays empty for a missing document, an empty one and one that TaskTemplate::from rejects, so
    // all three drop the cache.
    std::optional<TaskTemplate> t;
    if (r->exists() && !r->data().empty())
        t = TaskTemplate::from(r->data(), m_clock);
    if (!t) {
        dropSharedTemplateCache(sharedTemplateId);
        refreshIncomingSharedTemplates();
        return;
    }
    const docdb::Map& data = r->data();
    t->sharedTemplateId = stringField(data, "sharedTemplateId").value_or(sharedTemplateId);
    t->ownerId = stringField(data, "ownerId");
    t->ownerName = stringField(data, "ownerName");

    QList<SharedProjectMember> members;
    const docdb::Value* v = data.value(QStringLiteral("members"));
    if (const docdb::Array* array = v ? v->asArray() : nullptr) {
        // One element that is not a map empties the whole member list, whereas a map that cannot
        // be parsed is merely skipped. Three maps with one rejected give two members.
        bool allMaps = true;
        for (const docdb::Value& element : *array)
            allMaps = allMaps && element.asMap();
        if (allMaps)
            for (const docdb::Value& element : *array)
                if (auto member = SharedProjectMember::from(*element.asMap(), m_clock))
                    members.append(std::move(*member));
    }

    auto details = m_sharedTemplateDetails;
    // The key is the id the listener was attached with, even if the document's own field differs,
    // so dropSharedTemplateCache finds the entry again.
    details.insert(sharedTemplateId, std::move(*t));
    setSharedTemplateDetails(std::move(details));
    auto memberLists = m_sharedTemplateMembers;
    memberLists.insert(sharedTemplateId, std::move(members));
    setSharedTemplateMembers(std::move(memberLists));
    refreshIncomingSharedTemplates();
}

void FirestoreService::refreshIncomingSharedTemplates()
{
    QSet<QString> ownIds;
    for (const TaskTemplate& t : m_templates)
        ownIds.insert(t.id);
    const auto uid = effectiveUid();
    QList<TaskTemplate> incoming;
    for (const TaskTemplate& t : m_sharedTemplateDetails) {
        // Without a signed-in uid this test is skipped, and a template without an owner never
        // matches it.
        if (uid && t.ownerId == *uid)
            continue;
        if (ownIds.contains(t.id))
            continue;
        incoming.append(t);
    }
    ListOrders::templatesByName(incoming);
    setIncomingSharedTemplates(std::move(incoming));
}

} // namespace mk
