/*
 * Holds the user's own notes and a map of shared projects' notes, both filled from query snapshots
 * and announced by signals. A snapshot passes through a decoder kept between deliveries, is sorted
 * by sortOrder and reaches readers through a setter. Writes go the other way: the member's right
 * is checked, the document is found, and the write leaves with a completion callback. Adding,
 * updating and deleting do not touch the held lists, which follow when a snapshot arrives.
 * attach() starts the listener for the own notes, while shared snapshots are handed in through
 * onSharedNotes().
 */
#include "store/NoteStore.h"

#include "cloud/docdb/CollectionReference.h"
#include "platform/Clock.h"
#include "store/ListDiff.h"
#include "store/ListOrders.h"
#include "store/LowercaseMatch.h"
#include "store/ProjectStore.h"
#include "store/Published.h"
#include "store/SharedProjectLists.h"
#include "store/StoreContext.h"

#include <QPointer>

namespace mk {

namespace {

const QString kNotes = QStringLiteral("notes");
const QString kAddRefused = QStringLiteral("You don't have permission to add notes to this project.");
const QString kEditRefused = QStringLiteral("You don't have permission to edit notes in this project.");
const QString kDeleteRefused = QStringLiteral("You don't have permission to delete notes in this project.");

} // namespace

NoteStore::NoteStore(StoreContext& context, const ProjectStore& projects, QObject* parent)
    : QObject(parent), m_context(context), m_projects(projects)
{
}

void NoteStore::setNotes(QList<MKNote> v)
{
    // m_notesChange is set before the signal goes out, so a slot can read notesChange() for this
    // very emission. An equal list emits nothing.
    publishList(this, m_notes, m_notesChange, std::move(v), &NoteStore::notesChanged);
}

void NoteStore::setSharedProjectNotes(QMap<QString, QList<MKNote>> v)
{
    publish(this, m_sharedProjectNotes, std::move(v), &NoteStore::sharedProjectNotesChanged);
}

void NoteStore::attach()
{
    using QR = docdb::Result<docdb::QuerySnapshot>;
    m_listeners.add(m_context.paths.notesCollection()->addSnapshotListener(
        m_context.whileCurrent([this](const QR& r) { onNotes(r); })));
}

void NoteStore::detach()
{
    // The listener stops before the lists are emptied. Emptying goes through the setters, so
    // followers are told: setNotes() names each note still held as removed.
    m_listeners.removeAll();
    m_decoded.clear();
    m_sharedDecoded.clear();
    setSharedProjectNotes({});
    setNotes({});
}

void NoteStore::onNotes(const docdb::Result<docdb::QuerySnapshot>& r)
{
    // A failed delivery leaves the last published notes standing instead of emptying the list.
    if (!r.ok()) {
        m_context.logError(QStringLiteral("notes_listener_error"), r.error());
        return;
    }
    m_decoded.take(*r, m_context.clock);
    QList<MKNote> notes = m_decoded.inOrderOf(*r);
    // The sort is stable, so notes with equal sortOrder keep the order they had before it.
    ListOrders::bySortOrder(notes);
    setNotes(std::move(notes));
    m_context.noteUnreadable(m_decoded.leftOut());
}

void NoteStore::onSharedNotes(const QString& projectId, const docdb::Result<docdb::QuerySnapshot>& r)
{
    if (!r.ok()) {
        m_context.logError(QStringLiteral("shared_notes_listener_error"), r.error());
        return;
    }
    // Indexing m_sharedDecoded creates the project's decoder on its first delivery. When no map
    // comes back, nothing is published or reported.
    if (auto lists = sharedListsAfter(m_sharedProjectNotes, projectId, m_projects.viewWithheld(projectId),
                                      m_sharedDecoded[projectId], *r, m_context.clock,
                                      &ListOrders::bySortOrder<MKNote>)) {
        setSharedProjectNotes(std::move(*lists));
        m_context.noteUnreadable(m_sharedDecoded[projectId].leftOut());
    }
}

void NoteStore::dropSharedProject(const QString& projectId)
{
    // The decoder goes along with the list, so a project that comes back starts with an empty one.
    m_sharedDecoded.remove(projectId);
    if (auto lists = sharedListsWithout(m_sharedProjectNotes, projectId))
        setSharedProjectNotes(std::move(*lists));
}

void NoteStore::removeProjectNotes(const QString& projectId)
{
    // Filters a copy because setNotes() compares it with the held list: editing m_notes in place
    // would make the two equal and silence the signal. The stored documents are not deleted here.
    QList<MKNote> kept = m_notes;
    kept.removeIf([&](const MKNote& n) { return n.projectId == projectId; });
    setNotes(std::move(kept));
}

std::optional<docdb::DocumentReference> NoteStore::noteDocument(const MKNote& note) const
{
    std::optional<docdb::DocumentReference> ref;
    // A shared project's notes live under that project rather than in the user's own collection,
    // so the project decides which tree is addressed.
    if (m_projects.sharedProjectNamed(note.projectId))
        ref = m_context.paths.sharedProjectCollection(*note.projectId, kNotes).document(note.id);
    else if (auto notes = m_context.paths.notesCollection())
        ref = notes->document(note.id);
    // An invalid reference is turned into none, so callers have a single case to test.
    if (ref && !ref->isValid())
        return std::nullopt;
    return ref;
}

// The rules of the shared tree refuse what the member may not do; asking
// first keeps the refusal visible instead of a silently failed write.
std::optional<docdb::DocumentReference> NoteStore::writableNote(const MKNote& note, bool SharingPermissions::*right,
                                                                const QString& refusal) const
{
    // `right` points at the flag to test: adding asks for canAdd, while editing and deleting both
    // ask for canEdit.
    if (!m_projects.permits(m_projects.sharedProjectNamed(note.projectId), right, refusal))
        return std::nullopt;
    return noteDocument(note);
}

void NoteStore::addNote(const MKNote& note)
{
    const auto ref = writableNote(note, &SharingPermissions::canAdd, kAddRefused);
    if (!ref)
        return;
    MKNote written = note;
    // Members see who wrote a shared note; a personal note keeps what it carries.
    if (m_projects.sharedProjectNamed(note.projectId))
        written.createdBy = m_context.effectiveUid();
    ref->set(written.toFirestoreData(), docdb::SetOptions{}, keptOrTold(note, Write::add));
}

void NoteStore::updateNote(const MKNote& note)
{
    const auto ref = writableNote(note, &SharingPermissions::canEdit, kEditRefused);
    if (!ref)
        return;
    MKNote written = note;
    // The stamp goes on the copy, so the caller's updatedAt is replaced in what is written but not
    // in its own note.
    written.updatedAt = m_context.clock.now();
    ref->set(written.toFirestoreData(), docdb::SetOptions{}, keptOrTold(note, Write::edit));
}

void NoteStore::deleteNote(const MKNote& note)
{
    if (const auto ref = writableNote(note, &SharingPermissions::canEdit, kDeleteRefused))
        ref->deleteDocument(keptOrTold(note, Write::remove));
}

docdb::WriteCallback NoteStore::keptOrTold(const MKNote& note, Write write)
{
    // The id and the texts are worked out now, so the callback does not depend on the caller's
    // note still existing when it runs.
    const auto shared = m_projects.sharedProjectNamed(note.projectId);
    const std::optional<QString> sharedId = shared ? std::optional<QString>(shared->id) : std::nullopt;
    // The callback may outlive the store; the pointer is then null and the reload is skipped.
    QPointer<NoteStore> self(this);
    QString typed = note.title;
    // A blank line separates title and body only when both are there: "Milk" and "2 litres" become
    // two paragraphs, while a body without a title stands alone.
    if (!note.body.isEmpty())
        typed += (typed.isEmpty() ? QString() : QStringLiteral("\n\n")) + note.body;
    const QString name = StoreContext::quoted(note.title);
    const QString what = write == Write::add    ? QStringLiteral("Your new note ") + name
                         : write == Write::edit ? QStringLiteral("Your change to the note ") + name
                                                : QStringLiteral("The deletion of the note ") + name;
    return m_context.keptOrTold(QStringLiteral("note_write_failed"),
                                {what, write == Write::remove ? QString() : typed, [self, sharedId] {
                                     if (self)
                                         self->reloadStored(sharedId);
                                 }});
}

void NoteStore::reloadStored(const std::optional<QString>& sharedProjectId)
{
    // Reads the notes once and passes the result to the listener's own handler, so they are
    // decoded, sorted and published the same way.
    if (sharedProjectId) {
        m_context.paths.sharedProjectCollection(*sharedProjectId, kNotes)
            .get(m_context.whileCurrent([this, id = *sharedProjectId](const docdb::Result<docdb::QuerySnapshot>& r) {
                // A failed read is dropped here, before the handler could log it as a listener
                // error.
                if (r.ok())
                    onSharedNotes(id, r);
            }));
    } else if (const auto notes = m_context.paths.notesCollection()) {
        notes->get(m_context.whileCurrent([this](const docdb::Result<docdb::QuerySnapshot>& r) {
            if (r.ok())
                onNotes(r);
        }));
    }
}

QList<MKNote> NoteStore::notesForProject(const std::optional<QString>& projectId) const
{
    if (const auto project = m_projects.sharedProjectNamed(projectId)) {
        const auto permissions = m_projects.permissions(*project);
        // Only known permissions that deny viewing withhold the notes; when none are known, the
        // held list is returned.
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

QList<MKNote> NoteStore::allNotesIncludingShared() const
{
    QList<MKNote> out = m_notes;
    // Own notes come first, then the shared lists in ascending order of project id, as QMap
    // iterates by key.
    for (const QList<MKNote>& list : m_sharedProjectNotes)
        out.append(list);
    return out;
}

QList<MKNote> NoteStore::searchNotes(const QString& query) const
{
    // The query is lower-cased once for the whole search. An empty query matches every note.
    const LowercaseMatch match(query);
    QList<MKNote> out;
    for (const MKNote& n : allNotesIncludingShared())
        if (match.in(n.title) || match.in(n.body))
            out.append(n);
    return out;
}

} // namespace mk
