/*
 * Derives the colours, texts, symbols and menu entries of one task row from the task and the row's
 * Context. The constructor resolves the palette once into m_colors; the const getters then compute
 * their answers from that, the task and the context on each call. Time comes in through `now` and
 * the calendar, so everything judged within one presenter agrees on what today is. The static
 * functions at the end take a task by value and return the changed copy, leaving the original
 * alone and the saving to the caller. The presenter holds the task by reference and the project
 * list by pointer, so both must outlive it.
 */
#include "ui/components/TaskRowPresenter.h"

#include "ui/components/ProjectChoiceName.h"

#include "models/DateFormatting.h"
#include "platform/Calendar.h"
#include "ui/components/ColorFromName.h"
#include "ui/components/SystemColors.h"
#include "ui/theme/ColorAlpha.h"
#include "ui/theme/HexColor.h"

#include <array>
#include <tuple>

namespace mk {

namespace {

const QColor kDarkText = QColor(0x11, 0x18, 0x27);

} // namespace

TaskRowColors TaskRowColors::of(AppTheme theme, AppearanceMode mode)
{
    // Each case has to set every field except accent, since one left out would stay an invalid
    // QColor. A new mode needs its own case here.
    TaskRowColors c;
    c.accent = colorFromHex(palette(theme).accent);
    switch (mode) {
    case AppearanceMode::dark:
        c.primaryText = Qt::white;
        c.muted = scaledAlpha(Qt::white, 0.5);
        c.value = scaledAlpha(Qt::white, 0.7);
        c.highlight = c.accent;
        c.divider = scaledAlpha(Qt::white, 0.08);
        c.card = scaledAlpha(Qt::white, 0.06);
        c.border = scaledAlpha(Qt::white, 0.10);
        break;
    case AppearanceMode::medium:
        c.primaryText = Qt::white;
        c.muted = scaledAlpha(Qt::white, 0.64);
        c.value = scaledAlpha(Qt::white, 0.8);
        // Medium mode marks set things in white where the other two modes use the accent.
        c.highlight = Qt::white;
        c.divider = scaledAlpha(Qt::white, 0.12);
        c.card = scaledAlpha(Qt::white, 0.12);
        c.border = scaledAlpha(Qt::white, 0.18);
        break;
    case AppearanceMode::light:
        c.primaryText = kDarkText;
        c.muted = scaledAlpha(kDarkText, 0.5);
        c.value = scaledAlpha(kDarkText, 0.72);
        c.highlight = c.accent;
        // Light mode draws its divider, card and border in opaque colours; the other modes use
        // white scaled by a small alpha, which takes on the background beneath.
        c.divider = QColor(0xE0, 0xE0, 0xE0);
        c.card = Qt::white;
        c.border = QColor(0xE5, 0xE7, 0xEB);
        break;
    }
    return c;
}

TaskRowPresenter::TaskRowPresenter(const MKTask& task, Context context)
    : m_task(task), m_context(context), m_colors(TaskRowColors::of(context.theme, context.mode))
{
}

const Calendar& TaskRowPresenter::calendar() const
{
    // A calendar from the context is only borrowed and must outlive the presenter. The fallback is
    // a function-local static, built on first use and shared by all presenters, so the returned
    // reference stays valid.
    if (m_context.calendar)
        return *m_context.calendar;
    static const Calendar current;
    return current;
}

bool TaskRowPresenter::showsAsCompleted() const
{
    // Feeds the title and link colours only. The priority getters and the recurrence button test
    // isCompleted directly, so they keep their open look while the row is still fading.
    return m_task.isCompleted || m_context.completionAnimating;
}

QColor TaskRowPresenter::checkmarkColor() const
{
    return colorFromHex(preferredForegroundHex(palette(m_context.theme).accent));
}

QColor TaskRowPresenter::titleColor() const
{
    return showsAsCompleted() ? m_colors.muted : m_colors.primaryText;
}

QColor TaskRowPresenter::linkColor() const
{
    return showsAsCompleted() ? m_colors.muted : m_colors.accent;
}

std::optional<TaskRowPriorityIcon> TaskRowPresenter::priorityIcon() const
{
    // Low priority ends up without an icon just as no priority does, though it still gets a tint,
    // a stripe and an accent border.
    if (m_task.isCompleted || !m_task.priority)
        return std::nullopt;
    switch (*m_task.priority) {
    case TaskPriority::high:
        return TaskRowPriorityIcon{QStringLiteral("exclamationmark.3"), systemColors::red(),
                                   QStringLiteral("High priority")};
    case TaskPriority::medium:
        return TaskRowPriorityIcon{QStringLiteral("exclamationmark.2"), systemColors::orange(),
                                   QStringLiteral("Medium priority")};
    case TaskPriority::low: break;
    }
    return std::nullopt;
}

double TaskRowPresenter::priorityTintOpacity() const
{
    if (m_task.isCompleted || !m_task.priority)
        return 0;
    // Dark and medium mode share the stronger values: high priority gives 0.14 in both but 0.08 in
    // light mode.
    const bool light = m_context.mode == AppearanceMode::light;
    switch (*m_task.priority) {
    case TaskPriority::high: return light ? 0.08 : 0.14;
    case TaskPriority::medium: return light ? 0.04 : 0.08;
    case TaskPriority::low: return light ? 0.02 : 0.04;
    }
    return 0;
}

std::optional<QColor> TaskRowPresenter::priorityTint() const
{
    // Returns nullopt rather than a colour of zero opacity, because borderColor() takes the mere
    // presence of a tint as its signal.
    if (m_task.isCompleted || !m_task.priority)
        return std::nullopt;
    // Black darkens the light card, white brightens the darker ones; the strength comes from
    // priorityTintOpacity().
    const QColor base = m_context.mode == AppearanceMode::light ? QColor(Qt::black) : QColor(Qt::white);
    return scaledAlpha(base, priorityTintOpacity());
}

bool TaskRowPresenter::showsPriorityStripe() const
{
    return !m_task.isCompleted && m_task.priority.has_value();
}

QColor TaskRowPresenter::borderColor() const
{
    // Any priority on an open task, low included, switches to the accent border. Completing the
    // task removes the tint and with it this border.
    return priorityTint() ? scaledAlpha(m_colors.accent, 0.3) : m_colors.border;
}

double TaskRowPresenter::opacity() const
{
    // Depends on the animation alone, so a completed task at rest is drawn at full opacity.
    return m_context.completionAnimating ? 0.4 : 1.0;
}

std::optional<TaskRowPresenter::ProjectInfo> TaskRowPresenter::projectInfo() const
{
    // No project is shown when the indicator is off, the task has no project id or no list was
    // given. The null check must come before the loop dereferences the pointer. An id that matches
    // nothing in the list also ends in nullopt.
    if (!m_context.showProjectIndicator || !m_task.projectId || !m_context.projects)
        return std::nullopt;
    for (const Project& project : *m_context.projects) {
        if (project.id != *m_task.projectId)
            continue;
        ProjectInfo info{projectChoiceName(project, m_context.myUid), std::nullopt};
        // A project without a colour leaves this empty, and metaElements() then draws its dot in
        // the accent.
        if (project.color)
            info.color = colorFromName(*project.color);
        return info;
    }
    return std::nullopt;
}

QList<TaskRowMetaElement> TaskRowPresenter::metaElements() const
{
    using Kind = TaskRowMetaElement::Kind;
    // The order of the appends is the order on screen, and a fact that is not set adds nothing. A
    // task with a due date and 2 of 5 subtasks done yields two elements, dueDate and then subtasks
    // with the text "2/5".
    QList<TaskRowMetaElement> meta;
    if (m_task.dueDate) {
        // Uses the same `now` and calendar as the label below, so the warning symbol, the red
        // colour and the wording refer to the same moment.
        const bool overdue = m_task.isOverdue(m_context.now, calendar());
        meta.append({Kind::dueDate,
                     overdue ? QStringLiteral("exclamationmark.circle.fill") : QStringLiteral("calendar"),
                     DateFormatting::relativeLabel(*m_task.dueDate, m_context.now, calendar()),
                     overdue ? systemColors::red() : m_colors.muted, QColor()});
    }
    if (const auto info = projectInfo())
        meta.append({Kind::project, QString(), info->name, m_colors.muted, info->color.value_or(m_colors.accent)});
    // Tested apart from dueDate, so a time is listed even when the task has no date.
    if (m_task.dueTime)
        meta.append({Kind::dueTime, QStringLiteral("clock"),
                     DateFormatting::displayTime(*m_task.dueTime, m_context.use24HourTime), m_colors.muted, QColor()});
    if (m_task.recurringRule)
        meta.append(
            {Kind::recurrence, QStringLiteral("repeat"), QString(), scaledAlpha(m_colors.highlight, 0.6), QColor()});
    // The count turns to the highlight colour once all are done, for example at "3/3".
    if (const auto progress = m_task.subtaskProgress())
        meta.append({Kind::subtasks, QStringLiteral("checklist"),
                     QStringLiteral("%1/%2").arg(progress->completed).arg(progress->total),
                     progress->completed == progress->total ? m_colors.highlight : m_colors.muted, QColor()});
    // Only a marker that holds the place of the badges. The names are not in the element;
    // TaskRowMetaLine::setElements takes them as a separate argument.
    if (m_task.assigneeNames && !m_task.assigneeNames->isEmpty())
        meta.append({Kind::assignees, QString(), QString(), QColor(), QColor()});
    return meta;
}

bool TaskRowPresenter::showsRecurrenceButton() const
{
    return m_task.recurringRule.has_value() && !m_task.isCompleted;
}

QString TaskRowPresenter::projectMenuSymbol() const
{
    return m_task.projectId ? QStringLiteral("folder.fill") : QStringLiteral("folder");
}

QColor TaskRowPresenter::projectMenuColor() const
{
    return m_task.projectId ? m_colors.highlight : m_colors.muted;
}

QList<TaskRowProjectChoice> TaskRowPresenter::projectMenuChoices() const
{
    // A null project list is passed on as an empty one.
    return projectChoices(m_context.projects ? *m_context.projects : QList<Project>{}, m_context.myUid,
                          SharedInboxChoices::leftOut);
}

QString TaskRowPresenter::dateButtonSymbol() const
{
    return m_task.dueDate ? QStringLiteral("calendar.badge.checkmark") : QStringLiteral("calendar");
}

QColor TaskRowPresenter::dateButtonColor() const
{
    if (!m_task.dueDate)
        return m_colors.muted;
    // Written out separately, but with a date set this equals m_colors.highlight in all three
    // modes; change the two together.
    return m_context.mode == AppearanceMode::medium ? QColor(Qt::white) : m_colors.accent;
}

QColor TaskRowPresenter::expandFillColor() const
{
    return scaledAlpha(m_colors.muted, 0.1);
}

QString TaskRowPresenter::quickEditDueText() const
{
    if (!m_task.dueDate)
        return QStringLiteral("No date");
    return DateFormatting::relativeLabel(*m_task.dueDate, m_context.now, calendar());
}

QColor TaskRowPresenter::quickEditDueColor() const
{
    return m_task.dueDate ? m_colors.value : m_colors.muted;
}

QString TaskRowPresenter::quickEditProjectName() const
{
    // Unlike projectInfo(), this ignores showProjectIndicator and always returns a name. A task
    // whose project id is not in the list therefore reads "Inbox", the same as one without an id.
    if (m_task.projectId && m_context.projects)
        for (const Project& project : *m_context.projects)
            if (project.id == *m_task.projectId)
                return projectChoiceName(project, m_context.myUid);
    return QStringLiteral("Inbox");
}

QList<TaskRowProjectChoice> TaskRowPresenter::quickEditProjectChoices() const
{
    return projectChoices(m_context.projects ? *m_context.projects : QList<Project>{}, m_context.myUid);
}

QColor TaskRowPresenter::pillColor(const std::optional<TaskPriority>& priority, const TaskRowColors& colors)
{
    // Static because the quick edit colours a pill for every choice, not just the task's own
    // priority. Low gets blue here although it has no icon beside the title.
    if (!priority)
        return colors.muted;
    switch (*priority) {
    case TaskPriority::high: return systemColors::red();
    case TaskPriority::medium: return systemColors::orange();
    case TaskPriority::low: return systemColors::blue();
    }
    return colors.muted;
}

TaskRights TaskRowPresenter::rights() const
{
    return TaskRights::of(m_task.projectId, m_context.projects ? *m_context.projects : QList<Project>{},
                          m_context.myUid);
}

QList<TaskRowMenuEntry> TaskRowPresenter::contextMenu() const
{
    using Action = TaskRowMenuEntry::Action;
    // An open task gets six top-level entries: toggle, the Reschedule and Priority submenus, a
    // separator, Duplicate and Delete. A completed one gets four, without the submenus. Rights are
    // applied in a last pass once the list is complete.
    QList<TaskRowMenuEntry> menu;
    auto entry = [](Action action, const QString& title, const QString& symbol) {
        TaskRowMenuEntry e;
        e.action = action;
        e.title = title;
        e.symbol = symbol;
        return e;
    };
    // A submenu of choices, each entry carrying its choice in `field`.
    auto submenu = [&entry](const QString& title, const QString& symbol, Action action, auto field,
                            const auto& choices) {
        TaskRowMenuEntry parent = entry(Action::submenu, title, symbol);
        for (const auto& [value, choiceTitle, choiceSymbol] : choices) {
            TaskRowMenuEntry e = entry(action, QString(choiceTitle), QString::fromLatin1(choiceSymbol));
            // `field` is a pointer to the member that carries the choice. The row {tomorrow,
            // "Tomorrow", "sunrise"} becomes an entry with action reschedule and its `reschedule`
            // member set to tomorrow, while `priority` stays empty.
            e.*field = value;
            parent.children.append(e);
        }
        return parent;
    };
    if (m_task.isCompleted) {
        menu.append(entry(Action::toggle, QStringLiteral("Mark Incomplete"), QStringLiteral("arrow.uturn.backward")));
    } else {
        menu.append(entry(Action::toggle, QStringLiteral("Complete"), QStringLiteral("checkmark.circle")));

        const std::array<std::tuple<RescheduleOption, const char*, const char*>, 4> options{{
            {RescheduleOption::today, "Today", "sun.max"},
            {RescheduleOption::tomorrow, "Tomorrow", "sunrise"},
            {RescheduleOption::nextWeek, "Next Week", "calendar.badge.clock"},
            {RescheduleOption::removeDate, "Remove Date", "calendar.badge.minus"},
        }};
        menu.append(submenu(QStringLiteral("Reschedule"), QStringLiteral("calendar"), Action::reschedule,
                            &TaskRowMenuEntry::reschedule, options));

        // The "None" choice carries nullopt, which withPriority() stores as no priority. The
        // titles are QString here and char pointers in the table above; the explicit QString
        // conversion in submenu() accepts both.
        const std::array<std::tuple<std::optional<TaskPriority>, QString, const char*>, 4> priorities{{
            {std::nullopt, QStringLiteral("None"), "minus"},
            {TaskPriority::low, priorityName(TaskPriority::low), "minus"},
            {TaskPriority::medium, priorityName(TaskPriority::medium), "exclamationmark.2"},
            {TaskPriority::high, priorityName(TaskPriority::high), "exclamationmark.3"},
        }};
        menu.append(submenu(QStringLiteral("Priority"), QStringLiteral("flag"), Action::setPriority,
                            &TaskRowMenuEntry::priority, priorities));
    }
    menu.append(entry(Action::separator, QString(), QString()));
    menu.append(entry(Action::duplicate, QStringLiteral("Duplicate"), QStringLiteral("doc.on.doc")));
    TaskRowMenuEntry remove = entry(Action::remove, QStringLiteral("Delete"), QStringLiteral("trash"));
    remove.destructive = true;
    menu.append(remove);
    // What the rights refuse stays in the menu, disabled.
    const TaskRights may = rights();
    // A named empty list lets the conditional below yield a reference, so the store's list is not
    // copied.
    const QList<Project> none;
    // Duplicating adds a task to the same project, so it asks for the right to add there instead
    // of a right over this task.
    const bool mayDuplicate = TaskRights::mayAdd(m_task.projectId, m_context.projects ? *m_context.projects : none,
                                                 m_context.myUid);
    // Visits top-level entries only. The choices inside a submenu keep enabled = true and are
    // blocked through their disabled parent. A new kind of top-level action stays enabled until it
    // gets a case here.
    for (TaskRowMenuEntry& e : menu) {
        switch (e.action) {
        case Action::toggle: e.enabled = may.complete; break;
        case Action::submenu: e.enabled = may.edit; break;
        case Action::duplicate: e.enabled = mayDuplicate; break;
        case Action::remove: e.enabled = may.remove; break;
        default: break;
        }
    }
    return menu;
}

QString TaskRowPresenter::completionPanelSymbol() const
{
    return m_task.isCompleted ? QStringLiteral("arrow.uturn.backward") : QStringLiteral("checkmark");
}

MKTask TaskRowPresenter::withoutRecurrence(MKTask task, Timestamp now)
{
    task.recurringRule.reset();
    task.updatedAt = now;
    return task;
}

MKTask TaskRowPresenter::movedTo(MKTask task, const std::optional<QString>& projectId, Timestamp now)
{
    // nullopt moves the task to the Inbox.
    task.projectId = projectId;
    task.updatedAt = now;
    return task;
}

MKTask TaskRowPresenter::withPriority(MKTask task, const std::optional<TaskPriority>& priority, Timestamp now)
{
    task.priority = priority;
    task.updatedAt = now;
    return task;
}

MKTask TaskRowPresenter::rescheduled(MKTask task, RescheduleOption option, Timestamp now, const Calendar& calendar)
{
    // With `now` on a Wednesday at 15:30, today gives Wednesday's start of day, tomorrow
    // Thursday's and nextWeek that of the following Wednesday. These three keep the due time.
    switch (option) {
    case RescheduleOption::today: task.dueDate = calendar.startOfDay(now); break;
    case RescheduleOption::tomorrow:
        // If the calendar cannot do the addition, value_or falls back to `now` and the task
        // becomes due today.
        task.dueDate = calendar.startOfDay(calendar.adding(CalendarUnit::Day, 1, now).value_or(now));
        break;
    case RescheduleOption::nextWeek:
        task.dueDate = calendar.startOfDay(calendar.adding(CalendarUnit::Week, 1, now).value_or(now));
        break;
    case RescheduleOption::removeDate:
        task.dueDate.reset();
        // The time is cleared along with the date, as withoutDueDate() does too.
        task.dueTime.reset();
        break;
    }
    task.updatedAt = now;
    return task;
}

MKTask TaskRowPresenter::withDueDay(MKTask task, Timestamp day, Timestamp now, const Calendar& calendar)
{
    // Any instant within a day is reduced to that day's start, so 09:00 and 22:00 store the same
    // due date.
    task.dueDate = calendar.startOfDay(day);
    task.updatedAt = now;
    return task;
}

MKTask TaskRowPresenter::withoutDueDate(MKTask task, Timestamp now)
{
    task.dueDate.reset();
    task.dueTime.reset();
    task.updatedAt = now;
    return task;
}

MKTask TaskRowPresenter::duplicated(MKTask task, Timestamp now, const QString& newId)
{
    // Only what is assigned below differs from the original; title, project, priority and due
    // date, among others, carry over. The caller supplies the id, so it must be a fresh one.
    task.id = newId;
    task.isCompleted = false;
    task.completedAt.reset();
    task.recurringRule.reset();
    task.createdAt = now;
    task.updatedAt = now;
    // Microseconds to seconds: a `now` of 5,000,000 micros gives a sortOrder of 5.
    task.sortOrder = now.micros / 1'000'000;
    // The copy is open: it must not sit in the board's done column nor name
    // whoever completed the original.
    if (task.kanbanColumn == QStringLiteral("done"))
        task.kanbanColumn = QStringLiteral("todo");
    task.completedBy.reset();
    task.completedByName.reset();
    return task;
}

} // namespace mk
