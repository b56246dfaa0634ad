#pragma once

#include "models/MKNote.h"
#include "models/Project.h"
#include "ui/components/TaskRowServices.h"
#include "ui/projects/ProjectOrders.h"

#include <QWidget>
#include <functional>
#include <optional>

class QButtonGroup;
class QDialog;
class QMenu;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace mk {

struct MKTask;
struct TaskListEntry;
class BulkActionBar;
class ConfirmationPresenter;
class FirestoreInputBarStore;
class MacNavModel;
class ProjectDetailFilterBar;
class ProjectDetailModel;
class ProjectNotesTab;
class TaskInputBar;
class TaskListView;

// The screen of one project or of the Inbox, pushed onto the project list:
// Tasks and Notes tabs; the tasks as a list (filter and sort bar, completed
// section, friends' shared inboxes, selection with its bulk bar) or as the
// board; the quick-add bar; the toolbar with its menu and the sheets it
// opens. It closes itself when its project leaves the store.
class ProjectDetailView : public QWidget {
    Q_OBJECT
public:
    using TaskSortMode = mk::TaskSortMode;

    struct Services {
        TaskRowServices rows;
        MacNavModel* nav = nullptr;
        // Null: the real message box.
        ConfirmationPresenter* confirmations = nullptr;
        // The board of a project; an empty place when unset.
        std::function<QWidget*(const QString& projectId, QWidget* parent)> makeBoard;
        std::function<QDialog*(const QString& projectId, const Project& initial, QWidget* parent)> makeSettingsSheet;
        // The activity feed of a shared project; "Activity" opens nothing
        // when unset.
        std::function<QDialog*(const QString& projectId, QWidget* parent)> makeActivity;
    };

    ProjectDetailView(Services services, std::optional<QString> projectId, QString projectName,
                      QWidget* parent = nullptr);
    ~ProjectDetailView() override;

    ProjectDetailModel& model() const { return *m_model; }
    TaskListView* list() const { return m_list; }
    BulkActionBar* bulkBar() const { return m_bulkBar; }
    ProjectDetailFilterBar* filterBar() const { return m_filterBar; }
    QScrollArea* filterScroll() const { return m_filterScroll; }
    ProjectNotesTab* notesTab() const { return m_notes; }
    TaskInputBar* inputBar() const { return m_inputBar; }
    QWidget* board() const { return m_board; }
    QMenu* moreMenu() const { return m_menu; }
    QToolButton* filterButton() const { return m_filterButton; }
    QToolButton* viewModeButton() const { return m_viewModeButton; }
    QToolButton* noDateButton() const { return m_noDateButton; }
    QString title() const { return m_name; }

    // "Delete N Tasks", then bulkDelete on "Delete".
    void confirmBulkDelete();
    void showSettings();
    void showTab(const QString& tab);

signals:
    // The project left the store: the list pops this screen.
    void dismissRequested();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildPicker();
    QWidget* buildTasksPage();
    QWidget* makePiece(const TaskListEntry& entry, QWidget* parent);
    void refresh();
    void syncState();
    void syncSelection();
    void placeBulkBar();
    // The toolbar's icons and names that follow the screen's state; the
    // rest of the colours follow only the theme.
    void syncToolbarIcons();
    void applyColors();
    void styleFilterBar();
    void syncAccount();
    void openTask(const MKTask& task);
    void openNote(std::optional<MKNote> note);
    void present(QDialog* sheet);

    Services m_services;
    QString m_name;
    ProjectDetailModel* m_model;
    FirestoreInputBarStore* m_inputStore = nullptr;
    QWidget* m_header = nullptr;
    QToolButton* m_noDateButton = nullptr;
    QToolButton* m_filterButton = nullptr;
    QToolButton* m_viewModeButton = nullptr;
    QToolButton* m_moreButton = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_activityAction = nullptr;
    QAction* m_settingsAction = nullptr;
    QWidget* m_picker = nullptr;
    QButtonGroup* m_tabs = nullptr;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_tasksPage = nullptr;
    QScrollArea* m_filterScroll = nullptr;
    // Whether the filter bar's colours are older than the screen's.
    bool m_filterLookStale = true;
    ProjectDetailFilterBar* m_filterBar = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_listHolder = nullptr;
    TaskListView* m_list = nullptr;
    BulkActionBar* m_bulkBar = nullptr;
    QWidget* m_board = nullptr;
    // Whether the last syncState held the board back for a loading list.
    bool m_boardHeld = false;
    TaskInputBar* m_inputBar = nullptr;
    ProjectNotesTab* m_notes = nullptr;
    bool m_dismissed = false;
};

} // namespace mk
