#pragma once

#include "models/MKTask.h"
#include "ui/components/RefusalTakeover.h"
#include "ui/components/TaskRowServices.h"

#include "ui/calendar/CalendarScreen.h"

#include <QWidget>
#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;

namespace mk {

class HistoryStore;
class AlertPresenter;
class ConfirmationPresenter;
class HistoryFilterChip;
class HistoryModel;
class HistoryTitleToggle;
class TaskListView;
struct TaskListEntry;

// The history screen: the completed tasks in date groups, or the trash of
// deleted projects, templates and tasks with Restore and Empty Trash. A
// fixed mode pins it (sidebar History and Trash); without one the title
// toggle switches. A row of project chips narrows the tasks.
//
// While shown, the store's refusal sentences are this screen's to show, as
// "Couldn't Delete": the window's own refusal alert stands aside so one
// refusal gives one alert.
class CompletedHistoryView : public CalendarScreen {
    Q_OBJECT
public:
    static inline const QString kCouldntDelete = QStringLiteral("Couldn't Delete");

    struct Services {
        TaskRowServices rows;
        // Null takes the real message box.
        AlertPresenter* alerts = nullptr;
        ConfirmationPresenter* confirmations = nullptr;
    };

    CompletedHistoryView(const Services& services, std::optional<QString> fixedMode, QWidget* parent = nullptr);
    ~CompletedHistoryView() override;

    HistoryModel& model() const { return *m_model; }
    // Null while the mode is pinned.
    HistoryTitleToggle* titleToggle() const { return m_toggle; }
    // Null while the toggle shows.
    QLabel* pinnedTitle() const { return m_pinned; }
    QScrollArea* filterRow() const { return m_filterRow; }
    QList<HistoryFilterChip*> chips() const { return m_chips; }
    TaskListView* list() const { return m_list; }
    // The empty state or the list, whichever shows.
    QWidget* currentContent() const;
    QWidget* completedEmptyState() const { return m_completedEmpty; }
    QWidget* trashEmptyState() const { return m_trashEmpty; }

    void askEmptyTrash();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildEmptyState(const QString& symbol, const QString& text);
    void rebuildChips();
    void refresh();
    QList<TaskListEntry> entries() const;
    QWidget* makePiece(const TaskListEntry& entry, QWidget* parent);
    bool rebindPiece(QWidget* piece, const TaskListEntry& entry);
    void openTask(const MKTask& task);
    void showRefusal(const QString& sentence);
    void applyColors() override;

    Services m_services;
    // A child, so it outlives the model built on it.
    HistoryStore* m_store = nullptr;
    std::unique_ptr<HistoryModel> m_model;
    HistoryTitleToggle* m_toggle = nullptr;
    QLabel* m_pinned = nullptr;
    QScrollArea* m_filterRow = nullptr;
    QWidget* m_chipStrip = nullptr;
    QHBoxLayout* m_chipLayout = nullptr;
    QList<HistoryFilterChip*> m_chips;
    QStringList m_chipProjectIds;
    QStackedWidget* m_content = nullptr;
    QWidget* m_completedEmpty = nullptr;
    QWidget* m_trashEmpty = nullptr;
    TaskListView* m_list = nullptr;
    RefusalTakeover m_takeover;
};

} // namespace mk
