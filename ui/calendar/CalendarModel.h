#pragma once

#include "models/MKTask.h"
#include "models/SettingsKeys.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "ui/calendar/DaySummary.h"
#include "ui/components/OncePerTurn.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <map>
#include <optional>
#include <vector>

namespace mk {

class CalendarStore;
class Settings;

// One position of the month grid: a day, or a blank before the first or
// after the last day of the month.
struct CalendarCell {
    // The start of the day; none for a blank.
    std::optional<Timestamp> date;
    int dayNumber = 0;
    DaySummary summary;
};

// The calendar screen's state: the displayed month, the selected day, the
// show-completed choice, and what follows from them and the store's tasks.
//
// Weeks start on Monday whatever the locale says. The derived values are
// worked out once per change (the store's publications of one turn of the
// event loop, a field change, the turn of the local day) rather than on
// every read: the tasks are bucketed by a
// binary search over the day starts of the grid and of the selected day, so
// no task needs a calendar computation of its own.
class CalendarModel : public QObject {
    Q_OBJECT
public:
    static inline const SettingKey<bool>& kShowCompletedKey = settingsKeys::calendarShowCompleted;

    // The calendar decides the days and the zone; the clock, what "now" is.
    CalendarModel(CalendarStore& store, Settings& settings, const Clock& clock, Calendar calendar,
                  QObject* parent = nullptr);
    ~CalendarModel() override;

    // "Mo" ... "Su": column labels, fixed, never localised.
    static const QStringList& daysOfWeek();

    Timestamp displayedMonth() const { return m_displayedMonth; }
    std::optional<Timestamp> selectedDate() const { return m_selectedDate; }
    bool showCompleted() const { return m_showCompleted; }
    const Calendar& calendar() const { return m_calendar; }
    const Clock& clock() const { return m_clock; }
    CalendarStore& store() const { return m_store; }

    // Every task of the store with a due date, under the start of its due
    // day, completed ones included. Built afresh from the store on each call.
    std::map<Timestamp, QList<MKTask>> tasksByDay() const;
    // One entry per grid position (28, 35 or 42): the start of a day, or
    // none for a blank.
    QList<std::optional<Timestamp>> daysInMonth() const;
    const QList<CalendarCell>& cells() const { return current().m_cells; }
    // The selected day's tasks in display order: open before done, timed
    // before untimed, times ascending, then the manual order.
    const QList<MKTask>& selectedDateTasks() const { return current().m_selectedTasks; }

    // "Today", "Tomorrow", "Yesterday" or the weekday and full date.
    QString selectedDateLabel(Timestamp date) const;
    // The displayed month's name and year.
    QString monthTitle() const;
    // "N tasks" for the selected day's list.
    QString countText() const;

    // Steps the displayed month; the selection stays where it is.
    void changeMonth(int delta);
    // Shows the current month and selects today.
    void goToToday();
    // Selects the day holding `date`.
    void selectDate(Timestamp date);
    // What the screen does each time it comes into view.
    void selectToday();
    void setShowCompleted(bool show);

    // An unsaved task due at the start of the selected day; none without a
    // selection.
    std::optional<MKTask> newTaskForSelectedDate() const;
    // The row's checkbox: reopens a done task; completes an open one with an
    // undo entry, made only when the store accepts the completion.
    void toggleCompletion(const MKTask& task) { toggleCompletion(m_store, task); }
    // The same without a model: a row's completion may run after its screen
    // is gone.
    static void toggleCompletion(CalendarStore& store, const MKTask& task);

    // Milliseconds until the local day turns; the model recomputes then.
    qint64 msUntilNextDay() const;
    // Recomputes for a new "now" (the day timer calls this).
    void handleDayChange();

signals:
    // Anything shown may have changed.
    void changed();

private:
    // The model with the store's waiting changes taken, for the readers.
    const CalendarModel& current() const
    {
        m_storeTurn.settle();
        return *this;
    }
    void rebuildGrid();
    void rebuildBuckets();
    void armDayTimer();

    CalendarStore& m_store;
    Settings& m_settings;
    const Clock& m_clock;
    Calendar m_calendar;

    Timestamp m_displayedMonth;
    std::optional<Timestamp> m_selectedDate;
    bool m_showCompleted = true;

    // Day starts of the grid's days in order, then the start of the day after
    // the last one.
    std::vector<qint64> m_dayStarts;
    // For each entry of m_dayStarts but the last: its grid position.
    std::vector<int> m_dayCells;
    QList<CalendarCell> m_cells;
    QList<MKTask> m_selectedTasks;
    QTimer m_dayTimer;
    // The store's publications of one turn, bucketed once at its end.
    mutable OncePerTurn m_storeTurn{this, [this] {
                                        rebuildBuckets();
                                        emit changed();
                                    }};
};

} // namespace mk
