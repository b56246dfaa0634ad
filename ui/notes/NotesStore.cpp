/*
 * Serves the notes screens by forwarding each read and write to the note and project parts of the
 * document store, keeping no list of its own. Changes travel the other way: the parts' signals are
 * chained straight to this object's own signals, so a listener has to know only this object. The
 * parts are held by reference and must stay alive as long as this object is used.
 */
#include "ui/notes/NotesStore.h"

#include "store/FirestoreService.h"
#include "store/NoteStore.h"
#include "store/ProjectStore.h"

namespace mk {

FirestoreNotesStore::FirestoreNotesStore(FirestoreService& store, QObject* parent)
    : NotesStore(parent), m_parts(store.parts())
{
    connect(&m_parts.notes, &NoteStore::notesChanged, this, &NotesStore::notesChanged);
    connect(&m_parts.notes, &NoteStore::sharedProjectNotesChanged, this, &NotesStore::sharedProjectNotesChanged);
    connect(&m_parts.projects, &ProjectStore::projectsChanged, this, &NotesStore::projectsChanged);
}

const QList<MKNote>& FirestoreNotesStore::notes() const
{
    return m_parts.notes.notes();
}

QList<MKNote> FirestoreNotesStore::notesForProject(const std::optional<QString>& projectId) const
{
    return m_parts.notes.notesForProject(projectId);
}

const QList<Project>& FirestoreNotesStore::projects() const
{
    return m_parts.projects.projects();
}

std::optional<SharingPermissions> FirestoreNotesStore::permissions(const Project& project) const
{
    return m_parts.projects.permissions(project);
}

void FirestoreNotesStore::addNote(const MKNote& note)
{
    m_parts.notes.addNote(note);
}

void FirestoreNotesStore::updateNote(const MKNote& note)
{
    m_parts.notes.updateNote(note);
}

void FirestoreNotesStore::deleteNote(const MKNote& note)
{
    m_parts.notes.deleteNote(note);
}

} // namespace mk
