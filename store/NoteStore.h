#pragma once

#include "cloud/docdb/Callbacks.h"
#include "cloud/docdb/DocumentReference.h"
#include "cloud/docdb/DocumentSnapshot.h"
#include "models/MKNote.h"
#include "models/SharingPermissions.h"
#include "store/DecodedDocuments.h"
#include "store/ListChange.h"
#include "store/ListenerSet.h"

#include <QMap>
#include <QObject>
#include <optional>

namespace mk {

class ProjectStore;
class StoreContext;

// Notes: the user's own and those of each shared project, their writes with
// the member rights checked first, and the note queries.
class NoteStore : public QObject {
    Q_OBJECT
public:
    NoteStore(StoreContext& context, const ProjectStore& projects, QObject* parent = nullptr);

    const QList<MKNote>& notes() const { return m_notes; }
    const QMap<QString, QList<MKNote>>& sharedProjectNotes() const { return m_sharedProjectNotes; }
    // What the last emission of the own notes changed.
    const ListChange& notesChange() const { return m_notesChange; }

    void attach();
    // Stops the listener and forgets every note.
    void detach();

    void addNote(const MKNote& note);
    void updateNote(const MKNote& note);
    void deleteNote(const MKNote& note);

    QList<MKNote> notesForProject(const std::optional<QString>& projectId) const;
    QList<MKNote> allNotesIncludingShared() const;
    QList<MKNote> searchNotes(const QString& query) const;

    // A delivery of a shared project's notes (withheld ones drop the list).
    void onSharedNotes(const QString& projectId, const docdb::Result<docdb::QuerySnapshot>& r);
    void dropSharedProject(const QString& projectId);
    // Takes the notes of a deleted project out of the published list at once.
    void removeProjectNotes(const QString& projectId);

signals:
    void notesChanged();
    void sharedProjectNotesChanged();

private:
    void onNotes(const docdb::Result<docdb::QuerySnapshot>& r);
    // The completion of a write of this note: a refusal of the disk lays
    // the notes out again as stored and offers the typed text back.
    enum class Write { add, edit, remove };
    docdb::WriteCallback keptOrTold(const MKNote& note, Write write);
    void reloadStored(const std::optional<QString>& sharedProjectId);
    std::optional<docdb::DocumentReference> noteDocument(const MKNote& note) const;
    // The note's document when the user holds `right` in its project; refused with `refusal` otherwise.
    std::optional<docdb::DocumentReference> writableNote(const MKNote& note, bool SharingPermissions::*right,
                                                         const QString& refusal) const;
    void setNotes(QList<MKNote> v);
    void setSharedProjectNotes(QMap<QString, QList<MKNote>> v);

    StoreContext& m_context;
    const ProjectStore& m_projects;
    QList<MKNote> m_notes;
    QMap<QString, QList<MKNote>> m_sharedProjectNotes;
    ListChange m_notesChange;
    DecodedDocuments<MKNote> m_decoded;
    QHash<QString, DecodedDocuments<MKNote>> m_sharedDecoded;
    ListenerSet m_listeners;
};

} // namespace mk
