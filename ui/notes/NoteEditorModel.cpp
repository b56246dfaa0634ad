#include "ui/notes/NoteEditorModel.h"

#include "platform/Clock.h"
#include "platform/TextUtil.h"
#include "platform/Uuid.h"
#include "ui/components/AssignIfChanged.h"
#include "ui/notes/NotesStore.h"

namespace mk {

NoteEditorModel::NoteEditorModel(NotesStore& store, const Clock& clock, std::optional<MKNote> note,
                                 std::optional<QString> projectId, QObject* parent)
    : QObject(parent), m_store(store), m_clock(clock), m_note(std::move(note)), m_projectId(std::move(projectId))
{
    if (m_note) {
        m_title = m_note->title;
        m_body = m_note->body;
    }
    m_writable = rightsAllowWriting();
}

bool NoteEditorModel::rightsAllowWriting() const
{
    const std::optional<QString> projectId = m_note ? m_note->projectId : m_projectId;
    if (!projectId)
        return true;
    for (const Project& p : m_store.projects()) {
        if (p.id != *projectId || !p.isShared)
            continue;
        const auto permissions = m_store.permissions(p);
        if (!permissions)
            return false;
        return m_note ? permissions->canEdit : permissions->canAdd;
    }
    return true;
}

QString NoteEditorModel::windowTitle() const
{
    return isEditing() ? QStringLiteral("Edit Note") : QStringLiteral("New Note");
}

void NoteEditorModel::setTitle(const QString& title)
{
    if (assignIfChanged(m_title, title))
        emit changed();
}

void NoteEditorModel::setBody(const QString& body)
{
    if (assignIfChanged(m_body, body))
        emit changed();
}

bool NoteEditorModel::canSave() const
{
    return m_writable && !TextUtil::trimmedWhitespaces(m_title).isEmpty();
}

bool NoteEditorModel::saveNote()
{
    if (!canSave())
        return false;
    const QString title = TextUtil::trimmedWhitespaces(m_title);
    if (m_note) {
        MKNote edited = *m_note;
        edited.title = title;
        edited.body = m_body;
        m_store.updateNote(edited);
        return true;
    }
    MKNote fresh;
    fresh.id = Uuid::randomString();
    fresh.title = title;
    fresh.body = m_body;
    fresh.projectId = m_projectId;
    fresh.createdAt = m_clock.now();
    fresh.updatedAt = fresh.createdAt;
    fresh.sortOrder = m_store.notesForProject(m_projectId).size();
    m_store.addNote(fresh);
    return true;
}

void NoteEditorModel::deleteNote()
{
    if (m_note && m_writable)
        m_store.deleteNote(*m_note);
}

} // namespace mk
