/*
 * Turns a list of tasks and a clock into a month grid with counts per day and a sorted list for
 * one selected day. A new month rebuilds the grid first and then the buckets, since tasks are
 * counted against the grid's day starts; a new selection, setting or day rebuilds the buckets
 * alone. Store changes are only noted when they arrive and are bucketed later, or earlier if a
 * reader of the cells or the selected tasks asks first. Every bucket rebuild also sets the timer
 * for the next midnight, which keeps "today" and "overdue" right on a screen left open.
 */
#include "ui/calendar/CalendarModel.h"

#include "platform/DateFormat.h"
#include "platform/Settings.h"
#include "platform/TextUtil.h"
#include "platform/Uuid.h"
#include "ui/calendar/CalendarStore.h"

#include <algorithm>
#include <limits>

namespace mk {

namespace {

// Open before done; timed before untimed, by the "HH:mm" text; untimed by the
// manual order. Anything these leave equal keeps the store's order.
bool listedBefore(const MKTask& a, const MKTask& b)
{
    if (a.isCompleted != b.isCompleted)
        return !a.isCompleted;
    // Comparing text is enough because the hours have two digits: "09:30" sorts before "10:00",
    // while "9:30" would not. Two equal times end here as equal, without a look at the manual
    // order.
    if (a.dueTime && b.dueTime)
        return *a.dueTime < *b.dueTime;
    if (a.dueTime.has_value() != b.dueTime.has_value())
        return a.dueTime.has_value();
    return a.sortOrder < b.sortOrder;
}

} // namespace

// Starts on the month that holds "now", without a selection. The displayed month is kept as a
// moment inside the month, not as its first day.
CalendarModel::CalendarModel(CalendarStore& store, Settings& settings, const Clock& clock, Calendar calendar,
                             QObject* parent)
    : QObject(parent),
      m_store(store),
      m_settings(settings),
      m_clock(clock),
      m_calendar(std::move(calendar)),
      m_displayedMonth(clock.now()),
      m_showCompleted(settings.get(kShowCompletedKey))
{
    // Single shot, because the wait differs each time and every bucket rebuild starts it anew. It
    // is precise because a coarse timer may fire some percent early, which here would be before
    // midnight.
    m_dayTimer.setSingleShot(true);
    m_dayTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_dayTimer, &QTimer::timeout, this, &CalendarModel::handleDayChange);

    const auto tasksMoved = [this] { m_storeTurn.request(); };
    connect(&m_store, &CalendarStore::tasksChanged, this, tasksMoved);
    connect(&m_store, &CalendarStore::sharedProjectTasksChanged, this, tasksMoved);
    // Every calendar screen shares the one setting.
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        if (key != kShowCompletedKey)
            return;
        const bool show = m_settings.get(kShowCompletedKey);
        // Setting the value the model already has costs no rebuild and sends no signal.
        if (show == m_showCompleted)
            return;
        m_showCompleted = show;
        rebuildBuckets();
        emit changed();
    });

    // The grid comes first: the buckets are sized and searched by its day starts.
    rebuildGrid();
    rebuildBuckets();
}

CalendarModel::~CalendarModel() = default;

const QStringList& CalendarModel::daysOfWeek()
{
    static const QStringList days{QStringLiteral("Mo"), QStringLiteral("Tu"), QStringLiteral("We"),
                                  QStringLiteral("Th"), QStringLiteral("Fr"), QStringLiteral("Sa"),
                                  QStringLiteral("Su")};
    return days;
}

// The days come out in ascending order, and the tasks of one day keep the store's order.
std::map<Timestamp, QList<MKTask>> CalendarModel::tasksByDay() const
{
    std::map<Timestamp, QList<MKTask>> byDay;
    for (const MKTask& task : m_store.allTasksIncludingShared())
        if (task.dueDate)
            byDay[m_calendar.startOfDay(*task.dueDate)].append(task);
    return byDay;
}

// Reads the cells without taking the store's waiting changes first: the dates depend on the
// displayed month only, not on tasks.
QList<std::optional<Timestamp>> CalendarModel::daysInMonth() const
{
    QList<std::optional<Timestamp>> days;
    days.reserve(m_cells.size());
    for (const CalendarCell& cell : m_cells)
        days.append(cell.date);
    return days;
}

// The clock is read once, so all three comparisons speak of the same day even around midnight.
// With today the 14th, the 15th is "Tomorrow", the 13th "Yesterday", and the 16th falls through to
// the written date.
QString CalendarModel::selectedDateLabel(Timestamp date) const
{
    const Timestamp now = m_clock.now();
    if (m_calendar.isSameDay(date, now))
        return QStringLiteral("Today");
    if (const auto tomorrow = m_calendar.adding(CalendarUnit::Day, 1, now);
        tomorrow && m_calendar.isSameDay(date, *tomorrow))
        return QStringLiteral("Tomorrow");
    if (const auto yesterday = m_calendar.adding(CalendarUnit::Day, -1, now);
        yesterday && m_calendar.isSameDay(date, *yesterday))
        return QStringLiteral("Yesterday");
    return DateFormat::withPattern(QStringLiteral("EEEE, MMMM d"), {}, m_calendar.zoneId()).format(date);
}

QString CalendarModel::monthTitle() const
{
    return DateFormat::withPattern(QStringLiteral("MMMM yyyy"), {}, m_calendar.zoneId()).format(m_displayedMonth);
}

QString CalendarModel::countText() const
{
    return TextUtil::counted(current().m_selectedTasks.size(), QStringLiteral("task"), QStringLiteral("tasks"));
}

// A shortened day is not restored later: from 31 January one step gives 28 February and the next
// 28 March. The grid does not notice, as it uses only year and month. When the calendar can't make
// the step, nothing changes and no signal is sent.
void CalendarModel::changeMonth(int delta)
{
    // A day past the end of the target month becomes its last day.
    const auto candidate = m_calendar.adding(CalendarUnit::Month, delta, m_displayedMonth);
    if (!candidate)
        return;
    m_displayedMonth = *candidate;
    rebuildGrid();
    rebuildBuckets();
    emit changed();
}

void CalendarModel::goToToday()
{
    m_displayedMonth = m_clock.now();
    m_selectedDate = m_calendar.startOfDay(m_displayedMonth);
    rebuildGrid();
    rebuildBuckets();
    emit changed();
}

// Cut to the start of the day, because the cells find the selected one by comparing starts
// exactly. The displayed month does not follow, so a day outside it still fills the list but marks
// no cell.
void CalendarModel::selectDate(Timestamp date)
{
    m_selectedDate = m_calendar.startOfDay(date);
    rebuildBuckets();
    emit changed();
}

void CalendarModel::selectToday()
{
    selectDate(m_clock.now());
}

void CalendarModel::setShowCompleted(bool show)
{
    // The settings' change signal brings the new value back here.
    m_settings.set(kShowCompletedKey, show);
}

// Each call makes a new task with its own id; nothing is written to the store here.
std::optional<MKTask> CalendarModel::newTaskForSelectedDate() const
{
    if (!m_selectedDate)
        return std::nullopt;
    MKTask task;
    task.id = Uuid::randomString();
    task.title = QString();
    task.dueDate = m_selectedDate;
    task.isCompleted = false;
    task.createdAt = m_clock.now();
    task.updatedAt = task.createdAt;
    task.sortOrder = 0;
    task.isDeleted = false;
    return task;
}

void CalendarModel::toggleCompletion(CalendarStore& store, const MKTask& task)
{
    if (task.isCompleted)
        store.uncompleteTask(task);
    else
        store.completeTaskWithUndo(task);
}

// Goes one calendar day ahead and back to the start of that day, rather than adding 24 hours, so
// days of 23 or 25 hours come out right. Returns -1 when the calendar has no next day. With 1500
// microseconds left the answer is 2 ms, and it is never below 1.
qint64 CalendarModel::msUntilNextDay() const
{
    const Timestamp now = m_clock.now();
    const auto tomorrow = m_calendar.adding(CalendarUnit::Day, 1, now);
    if (!tomorrow)
        return -1;
    const qint64 micros = m_calendar.startOfDay(*tomorrow).micros - now.micros;
    // Round up, so the timer never fires while the old day is still on.
    return std::max<qint64>(1, (micros + 999) / 1000);
}

// The rebuild also sets the timer for the following midnight. The displayed month and the
// selection stay, even when a new month begins.
void CalendarModel::handleDayChange()
{
    rebuildBuckets();
    emit changed();
}

void CalendarModel::armDayTimer()
{
    const qint64 ms = msUntilNextDay();
    // The timer takes an int, so a wait that is unknown or too long for it leaves the timer off
    // until the next rebuild.
    if (ms < 0 || ms > std::numeric_limits<int>::max()) {
        m_dayTimer.stop();
        return;
    }
    m_dayTimer.start(int(ms));
}

// Fills the cells and, in step with them, the day starts and grid positions that the buckets use.
// The new cells have empty summaries until rebuildBuckets() runs, so callers run it right after.
void CalendarModel::rebuildGrid()
{
    m_cells.clear();
    m_dayStarts.clear();
    m_dayCells.clear();

    const DateFields month = m_calendar.fields(m_displayedMonth);
    const auto first = m_calendar.date(DateComponents{.year = month.year, .month = month.month});
    if (!first)
        return;
    // Monday is weekday 2 and needs no blanks; Sunday is 1, which gives -1 and then 6. January
    // 2026 begins on a Thursday: 5 - 2 makes three blanks, and 3 + 31 cells are then filled up to
    // 35.
    int leading = m_calendar.weekday(*first) - 2;
    if (leading < 0)
        leading += 7;
    m_cells.resize(leading);

    const int days = m_calendar.daysInMonth(*first);
    for (int d = 1; d <= days; ++d) {
        const auto day = m_calendar.date(DateComponents{.year = month.year, .month = month.month, .day = d});
        if (!day)
            continue;
        CalendarCell cell;
        cell.date = m_calendar.startOfDay(*day);
        cell.dayNumber = d;
        m_dayStarts.push_back(cell.date->micros);
        // Taken before the cell is appended, so the current size is the position it is about to
        // get.
        m_dayCells.push_back(int(m_cells.size()));
        m_cells.append(cell);
    }
    while (m_cells.size() % 7 != 0)
        m_cells.append(CalendarCell{});

    // The day after the last one closes the last day's span.
    const auto after = m_calendar.date(DateComponents{.year = month.year, .month = month.month, .day = days + 1});
    // For January the closing day is asked for as day 32, which has to come back as 1 February.
    if (after && !m_dayStarts.empty()) {
        m_dayStarts.push_back(m_calendar.startOfDay(*after).micros);
    } else {
        // Without an end the last span is unknown: the cells show no dots.
        m_dayCells.clear();
        m_dayStarts.clear();
    }
}

// One pass over the tasks fills both the counts per day and the selected day's list. The counts
// take in completed tasks whatever the setting says; only the list obeys it.
void CalendarModel::rebuildBuckets()
{
    // Read afresh from the store: a publication still waiting has nothing
    // left to add.
    m_storeTurn.cancel();
    const Timestamp now = m_clock.now();
    const qint64 todayStart = m_calendar.startOfDay(now).micros;

    std::optional<qint64> selStart;
    qint64 selEnd = 0;
    // The selected day gets bounds of its own because it may lie outside the displayed month.
    if (m_selectedDate) {
        const Timestamp start = m_calendar.startOfDay(*m_selectedDate);
        selStart = start.micros;
        const auto next = m_calendar.adding(CalendarUnit::Day, 1, start);
        selEnd = next ? m_calendar.startOfDay(*next).micros : std::numeric_limits<qint64>::max();
    }

    const size_t dayCount = m_dayCells.size();
    std::vector<int> total(dayCount, 0);
    std::vector<int> open(dayCount, 0);
    m_selectedTasks.clear();

    // With no days in the grid both bounds are 0, so no task passes the range check below.
    const qint64 gridStart = dayCount ? m_dayStarts.front() : 0;
    const qint64 gridEnd = dayCount ? m_dayStarts.back() : 0;
    for (const MKTask* ref : m_store.allTaskRefsIncludingShared()) {
        const MKTask& task = *ref;
        if (!task.dueDate)
            continue;
        const qint64 due = task.dueDate->micros;
        if (due >= gridStart && due < gridEnd) {
            // Finds the first day start later than the due moment; the day before it holds the
            // task. With starts 0, 10, 20 and a due value of 10 that is index 2, so day 1. The
            // range check above keeps the result within the counts.
            const auto it = std::upper_bound(m_dayStarts.begin(), m_dayStarts.end(), due);
            const size_t day = size_t(it - m_dayStarts.begin()) - 1;
            ++total[day];
            if (!task.isCompleted)
                ++open[day];
        }
        if (selStart && due >= *selStart && due < selEnd && (m_showCompleted || !task.isCompleted))
            m_selectedTasks.append(task);
    }
    // Stable, so that tasks the comparison calls equal stay in the store's order.
    std::stable_sort(m_selectedTasks.begin(), m_selectedTasks.end(), listedBefore);

    for (size_t day = 0; day < dayCount; ++day) {
        CalendarCell& cell = m_cells[m_dayCells[day]];
        const qint64 start = m_dayStarts[day];
        DaySummary& s = cell.summary;
        s.isToday = start == todayStart;
        s.isSelected = selStart && *selStart == start;
        s.taskCount = total[day];
        s.openCount = open[day];
        // Every task of the day shares its start of day, so one of them is
        // overdue exactly when the day lies before today and one is open.
        s.isOverdue = s.openCount > 0 && start < todayStart;
    }
    armDayTimer();
}

} // namespace mk
