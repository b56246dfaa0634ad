/*
 * Gives the store's note calls bodies without effect. Adding, updating and deleting ignore the
 * note they are given, and the lookups and the search return empty lists whatever their arguments.
 */
#include "store/FirestoreService.h"

namespace mk {

void FirestoreService::addNote(const MKNote& note)
{
    Q_UNUSED(note);
}

void FirestoreService::updateNote(const MKNote& note)
{
    Q_UNUSED(note);
}

void FirestoreService::deleteNote(const MKNote& note)
{
    Q_UNUSED(note);
}

QList<MKNote> FirestoreService::notesForProject(const std::optional<QString>& projectId) const
{
    Q_UNUSED(projectId);
    return {};
}

QList<MKNote> FirestoreService::allNotesIncludingShared() const
{
    return {};
}

QList<MKNote> FirestoreService::searchNotes(const QString& query) const
{
    Q_UNUSED(query);
    return {};
}

} // namespace mk
