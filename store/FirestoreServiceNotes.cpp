#include "store/FirestoreService.h"

#include "cloud/docdb/CollectionReference.h"
#include "platform/Clock.h"
#include "store/LowercaseMatch.h"

namespace mk {

namespace {

const QString kNotes = QStringLiteral("notes");
const QString kAddRefused = QStringLiteral("You don't have permission to add notes to this project.");
const QString kEditRefused = QStringLiteral("You don't have permission to edit notes in this project.");
const QString kDeleteRefused = QStringLiteral("You don't have permission to delete notes in this project.");

} // namespace

std::optional<Project> FirestoreService::sharedProjectNamed(const std::optional<QString>& projectId) const
{
    if (!projectId)
        return std::nullopt;
    for (const Project& p : m_projects)
        if (p.id == *projectId && p.isShared)
            return p;
    return std::nullopt;
}

std::optional<docdb::DocumentReference> FirestoreService::noteDocument(const MKNote& note) const
{
    std::optional<docdb::DocumentReference> ref;
    if (sharedProjectNamed(note.projectId))
        ref = m_paths.sharedProjectCollection(*note.projectId, kNotes).document(note.id);
    else if (auto notes = m_paths.notesCollection())
        ref = notes->document(note.id);
    if (ref && !ref->isValid())
        return std::nullopt;
    return ref;
}

// The rules of the shared tree refuse what the member may not do; asking
// first keeps the refusal visible instead of a silently failed write.
bool FirestoreService::notePermitted(const MKNote& note, bool adding)
{
    const auto project = sharedProjectNamed(note.projectId);
    if (!project)
        return true;
    const auto permissions = resolvedSharedPermissions(*project);
    if (permissions && (adding ? permissions->canAdd : permissions->canEdit))
        return true;
    return false;
}

void FirestoreService::addNote(const MKNote& note)
{
    if (!notePermitted(note, true)) {
        setPermissionError(kAddRefused);
        return;
    }
    const auto ref = noteDocument(note);
    if (!ref)
        return;
    MKNote written = note;
    // Members see who wrote a shared note; a personal note keeps what it carries.
    if (sharedProjectNamed(note.projectId))
        written.createdBy = effectiveUid();
    ref->set(written.toFirestoreData(), docdb::SetOptions{}, [](const docdb::Status&) {});
}

void FirestoreService::updateNote(const MKNote& note)
{
    if (!notePermitted(note, false)) {
        setPermissionError(kEditRefused);
        return;
    }
    const auto ref = noteDocument(note);
    if (!ref)
        return;
    MKNote written = note;
    written.updatedAt = m_clock.now();
    ref->set(written.toFirestoreData(), docdb::SetOptions{}, [](const docdb::Status&) {});
}

void FirestoreService::deleteNote(const MKNote& note)
{
    if (!notePermitted(note, false)) {
        setPermissionError(kDeleteRefused);
        return;
    }
    if (const auto ref = noteDocument(note))
        ref->deleteDocument([](const docdb::Status&) {});
}

QList<MKNote> FirestoreService::notesForProject(const std::optional<QString>& projectId) const
{
    if (const auto project = sharedProjectNamed(projectId)) {
        const auto permissions = resolvedSharedPermissions(*project);
        if (permissions && !permissions->canView)
            return {};
        return m_sharedProjectNotes.value(*projectId);
    }
    QList<MKNote> out;
    for (const MKNote& n : m_notes)
        if (n.projectId == projectId)
            out.append(n);
    return out;
}

QList<MKNote> FirestoreService::allNotesIncludingShared() const
{
    QList<MKNote> out = m_notes;
    for (const QList<MKNote>& list : m_sharedProjectNotes)
        out.append(list);
    return out;
}

QList<MKNote> FirestoreService::searchNotes(const QString& query) const
{
    const LowercaseMatch match(query);
    QList<MKNote> out;
    for (const MKNote& n : allNotesIncludingShared())
        if (match.in(n.title) || match.in(n.body))
            out.append(n);
    return out;
}

} // namespace mk
