#pragma once

#include "models/MKNote.h"
#include "models/Project.h"
#include "models/SharingPermissions.h"

#include <QList>
#include <QObject>
#include <optional>

namespace mk {

class FirestoreService;
struct StoreParts;

// What the Notes screen, a project's Notes tab and the note editor need of
// the document store: the
// published notes, the projects whose rights decide whether a note may be
// written, and the three writes. The app stands it on the store's parts
// (FirestoreNotesStore); a change to any other store operation recompiles
// none of the notes screens.
class NotesStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual const QList<MKNote>& notes() const = 0;
    virtual QList<MKNote> notesForProject(const std::optional<QString>& projectId) const = 0;
    virtual const QList<Project>& projects() const = 0;
    // Absent: no rights at all.
    virtual std::optional<SharingPermissions> permissions(const Project& project) const = 0;
    virtual void addNote(const MKNote& note) = 0;
    virtual void updateNote(const MKNote& note) = 0;
    virtual void deleteNote(const MKNote& note) = 0;

signals:
    // The store published a new notes list.
    void notesChanged();
    void sharedProjectNotesChanged();
    void projectsChanged();
};

// The notes screens' view of the app's store.
class FirestoreNotesStore final : public NotesStore {
    Q_OBJECT
public:
    explicit FirestoreNotesStore(FirestoreService& store, QObject* parent = nullptr);

    const QList<MKNote>& notes() const override;
    QList<MKNote> notesForProject(const std::optional<QString>& projectId) const override;
    const QList<Project>& projects() const override;
    std::optional<SharingPermissions> permissions(const Project& project) const override;
    void addNote(const MKNote& note) override;
    void updateNote(const MKNote& note) override;
    void deleteNote(const MKNote& note) override;

private:
    const StoreParts& m_parts;
};

} // namespace mk
