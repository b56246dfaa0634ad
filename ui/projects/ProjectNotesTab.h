#pragma once

#include "models/MKNote.h"

#include <QList>
#include <QScrollArea>
#include <functional>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace mk {

class FirestoreService;
class NotesStore;

// The notes of one project (or those of no project) as note cards, with the
// empty state and "New Note". Follows the store's note lists; a card is
// rebuilt only when its note changed.
class ProjectNotesTab : public QScrollArea {
    Q_OBJECT
public:
    ProjectNotesTab(FirestoreService& store, std::optional<QString> projectId, QWidget* parent = nullptr);

    const QList<MKNote>& notes() const { return m_notes; }
    QWidget* emptyState() const { return m_empty; }
    QPushButton* newNoteButton() const { return m_newNote; }

signals:
    void noteOpened(const MKNote& note);
    void newNoteRequested();

protected:
    bool event(QEvent* event) override;

private:
    void refresh();
    void applyColors();

    NotesStore& m_store;
    std::optional<QString> m_projectId;
    QList<MKNote> m_notes;
    QVBoxLayout* m_rows = nullptr;
    QWidget* m_empty = nullptr;
    QPushButton* m_newNote = nullptr;
};

} // namespace mk
