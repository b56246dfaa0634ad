#pragma once

#include "models/MKNote.h"
#include "ui/components/TaskRowServices.h"

#include <QWidget>

class QLabel;

namespace mk {

class ConfirmationPresenter;
class NotesScreenModel;
class TaskListView;

// The Notes screen: the notes without a project as cards in a lazily built
// column at most 700 px wide, each opening the note editor, and "New Note"
// below them. It writes nothing itself; it follows the store's notes list.
class MacNotesView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxColumnWidth = 700;

    MacNotesView(const TaskRowServices& services, ConfirmationPresenter* confirmations, QWidget* parent = nullptr);
    ~MacNotesView() override;

    NotesScreenModel& model() const { return *m_model; }
    TaskListView& list() const { return *m_list; }
    // The editor sheets: for a listed note, and for a new one without a project.
    void openNote(const MKNote& note);
    void openNewNote();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    QWidget* buildPiece(const QString& key, QWidget* parent);
    void applyColors();
    void present(std::optional<MKNote> note, std::optional<QString> projectId);

    TaskRowServices m_services;
    ConfirmationPresenter* m_confirmations = nullptr;
    NotesScreenModel* m_model = nullptr;
    QList<MKNote> m_notes;
    QLabel* m_title = nullptr;
    TaskListView* m_list = nullptr;
};

} // namespace mk
