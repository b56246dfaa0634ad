#pragma once

#include "models/MKNote.h"

#include <QObject>
#include <optional>

namespace mk {

class Clock;
class NotesStore;

// The note editor's state and rules: the title and body being edited, whether
// the user may write this note at all, saving and deleting through the store.
class NoteEditorModel : public QObject {
    Q_OBJECT
public:
    NoteEditorModel(NotesStore& store, const Clock& clock, std::optional<MKNote> note, std::optional<QString> projectId,
                    QObject* parent = nullptr);

    bool isEditing() const { return m_note.has_value(); }
    const std::optional<MKNote>& note() const { return m_note; }
    QString windowTitle() const;

    const QString& title() const { return m_title; }
    const QString& body() const { return m_body; }
    void setTitle(const QString& title);
    void setBody(const QString& body);

    // A shared project's member without the right to edit (an existing note)
    // or to add (a new one) reads the note but cannot write it: the store
    // would refuse the write and the typed text would be lost.
    bool isReadOnly() const { return !m_writable; }
    bool canSave() const;
    bool canDelete() const { return isEditing() && m_writable; }

    // Writes the note (trimmed title, body as typed); false when nothing was
    // written.
    bool saveNote();
    void deleteNote();

signals:
    void changed();

private:
    bool rightsAllowWriting() const;

    NotesStore& m_store;
    const Clock& m_clock;
    std::optional<MKNote> m_note;
    std::optional<QString> m_projectId;
    QString m_title;
    QString m_body;
    bool m_writable = true;
};

} // namespace mk
