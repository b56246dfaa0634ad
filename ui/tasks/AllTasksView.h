#pragma once

#include "ui/components/TaskRowServices.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace mk {

class AllTasksFilterBar;
struct MKTask;
struct TaskListEntry;
class AllTasksModel;
class AllTasksToolbar;
class BulkActionBar;
class ConfirmationPresenter;
class FirestoreInputBarStore;
class MacNavModel;
class TaskInputBar;
class TaskListView;

// The Tasks section: every task the user can see, own and shared, under a
// header with its toolbar, a search box and an optional filter bar; the
// list groups, sorts and filters as AllTasksModel says, with the completed
// tasks behind a toggle, a selection mode with its bulk bar, and the
// quick-add bar at the bottom. A thin view: the model holds every rule.
class AllTasksView : public QWidget {
    Q_OBJECT
public:
    struct Services {
        // Store, settings, sheets, deferred completion and editor.
        TaskRowServices rows;
        MacNavModel* nav = nullptr;
        // Null: the real message box.
        ConfirmationPresenter* confirmations = nullptr;
    };

    explicit AllTasksView(const Services& services, QWidget* parent = nullptr);
    ~AllTasksView() override;

    AllTasksModel& model() const { return *m_model; }
    TaskListView* list() const { return m_list; }
    BulkActionBar* bulkBar() const { return m_bulkBar; }
    AllTasksFilterBar* filterBar() const { return m_filterBar; }
    AllTasksToolbar* toolbar() const { return m_toolbar; }
    TaskInputBar* inputBar() const { return m_inputBar; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildSearch();
    QWidget* makePiece(const TaskListEntry& entry, QWidget* parent);
    bool rebindPiece(QWidget* piece, const TaskListEntry& entry);
    void refresh();
    void syncSelection();
    void syncSearch();
    void placeBulkBar();
    void applyColors();
    void onToggle(const MKTask& task);
    void onTap(const MKTask& task);
    void confirmBulkDelete();
    void showMoveSheet();

    Services m_services;
    AllTasksModel* m_model;
    FirestoreInputBarStore* m_inputStore = nullptr;
    QLabel* m_title = nullptr;
    AllTasksToolbar* m_toolbar = nullptr;
    QWidget* m_searchBox = nullptr;
    QLabel* m_searchIcon = nullptr;
    QLineEdit* m_search = nullptr;
    QToolButton* m_clearSearch = nullptr;
    AllTasksFilterBar* m_filterBar = nullptr;
    QWidget* m_content = nullptr;
    TaskListView* m_list = nullptr;
    // The model's task revision when the list last took its entries.
    std::optional<quint64> m_shownRevision;
    BulkActionBar* m_bulkBar = nullptr;
    TaskInputBar* m_inputBar = nullptr;
};

} // namespace mk
