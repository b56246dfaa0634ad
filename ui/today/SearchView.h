#pragma once

#include "models/MKNote.h"
#include "ui/components/TaskRowServices.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace mk {

class FirestoreService;
class SearchModel;
class TaskListView;

// The search sheet over tasks and notes: a field searched on every
// keystroke, "No results found" when nothing matches, and the "Tasks" and
// "Notes" sections. A task opens in the editor, its checkbox completes it
// (with undo) or reopens it in place. Closed by "Done", the field's close
// control or Escape; every presentation starts empty.
class SearchView : public QDialog {
    Q_OBJECT
public:
    explicit SearchView(const TaskRowServices& rows, QWidget* parent = nullptr);
    ~SearchView() override;

    SearchModel& model() const { return *m_model; }
    QLineEdit* field() const { return m_field; }
    QToolButton* closeControl() const { return m_close; }
    QPushButton* doneButton() const { return m_done; }
    QWidget* notice() const { return m_notice; }
    TaskListView* results() const { return m_results; }
    // Opens a found note in the note editor, in the note's own project.
    void openNote(const MKNote& note);

    QSize sizeHint() const override { return {560, 640}; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyColors();
    void refresh();

    TaskRowServices m_rows;
    SearchModel* m_model;
    QLabel* m_title;
    QPushButton* m_done;
    QWidget* m_fieldBox;
    QLabel* m_glyph;
    QLineEdit* m_field;
    QToolButton* m_close;
    QWidget* m_notice;
    QLabel* m_noticeGlyph;
    QLabel* m_noticeText;
    TaskListView* m_results;
};

} // namespace mk
