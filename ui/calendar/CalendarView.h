#pragma once

#include "models/MKTask.h"
#include "platform/Calendar.h"
#include "ui/components/TaskRowServices.h"

#include "ui/calendar/CalendarScreen.h"

#include <QWidget>
#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class QStackedWidget;

namespace mk {

class CalendarModel;
class CalendarStore;
class ConfirmationPresenter;
class MonthGridView;
class SymbolButton;
class TaskListView;

// The month calendar: a header to step months (the title goes back to
// today), the weekday row, the month grid, and below a divider the selected
// day's tasks with their count and an add button. The show-completed toggle
// sits at the trailing end of the top strip. Each time the screen comes into
// view it selects today.
class CalendarView : public CalendarScreen {
    Q_OBJECT
public:
    // `confirmations` answers the editor's questions; null takes the
    // window-modal message box. A null calendar in `services` takes the
    // current one.
    explicit CalendarView(const TaskRowServices& services, ConfirmationPresenter* confirmations = nullptr,
                          QWidget* parent = nullptr);
    ~CalendarView() override;

    CalendarModel& model() const { return *m_model; }
    MonthGridView* grid() const { return m_grid; }
    TaskListView* taskList() const { return m_list; }
    SymbolButton* showCompletedButton() const { return m_showCompleted; }
    SymbolButton* previousButton() const { return m_previous; }
    SymbolButton* nextButton() const { return m_next; }
    QAbstractButton* monthTitleButton() const { return m_monthTitle; }
    SymbolButton* addButton() const { return m_add; }
    QAbstractButton* emptyAddButton() const { return m_emptyAdd; }
    QLabel* headingLabel() const { return m_heading; }
    QLabel* countLabel() const { return m_count; }
    // Which panel shows: the hint without a selection, the empty day, or
    // the list.
    QWidget* currentPanel() const;
    QWidget* noSelectionPanel() const { return m_noSelection; }
    QWidget* emptyDayPanel() const { return m_emptyDay; }

    // Opens the editor on a task of the list, or on a new task for the
    // selected day.
    void openTask(const MKTask& task);
    void addTaskForDay();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildTopStrip();
    QWidget* buildHeader();
    QWidget* buildWeekdays();
    QWidget* buildPanel();
    void openEditor(const MKTask& task, bool isNewTask);
    void refresh();
    void applyColors() override;

    TaskRowServices m_services;
    ConfirmationPresenter* m_confirmations;
    // Declared first, so the model built on it goes before it.
    std::shared_ptr<CalendarStore> m_store;
    std::unique_ptr<CalendarModel> m_model;

    SymbolButton* m_showCompleted = nullptr;
    SymbolButton* m_previous = nullptr;
    SymbolButton* m_next = nullptr;
    QAbstractButton* m_monthTitle = nullptr;
    QList<QLabel*> m_weekdays;
    MonthGridView* m_grid = nullptr;
    QWidget* m_divider = nullptr;
    QStackedWidget* m_panels = nullptr;
    QWidget* m_noSelection = nullptr;
    QLabel* m_noSelectionText = nullptr;
    QWidget* m_dayPanel = nullptr;
    QLabel* m_heading = nullptr;
    QLabel* m_count = nullptr;
    SymbolButton* m_add = nullptr;
    QStackedWidget* m_dayContent = nullptr;
    QWidget* m_emptyDay = nullptr;
    QAbstractButton* m_emptyAdd = nullptr;
    TaskListView* m_list = nullptr;
};

} // namespace mk
