#pragma once

#include "ui/components/ProjectChoiceName.h"

#include "store/TaskRights.h"

#include "models/MKTask.h"
#include "models/Project.h"
#include "models/TaskPriority.h"
#include "platform/Timestamp.h"
#include "ui/theme/AppTheme.h"
#include "ui/theme/AppearanceMode.h"

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

namespace mk {

class Calendar;

// The colours every task row and its sections draw with, per appearance mode
// and theme.
struct TaskRowColors {
    QColor accent;
    QColor primaryText; // open titles
    QColor muted; // secondary text and icons
    QColor value; // quick-edit values
    QColor highlight; // icons that show something is set
    QColor divider; // quick-edit divider
    QColor card;
    QColor border; // without tint

    static TaskRowColors of(AppTheme theme, AppearanceMode mode);
};

enum class RescheduleOption { today, tomorrow, nextWeek, removeDate };

// One fact of the row's meta line, in the order the row shows them.
struct TaskRowMetaElement {
    enum class Kind { dueDate, project, dueTime, recurrence, subtasks, assignees };
    Kind kind;
    QString symbol; // empty for the project (a dot) and the assignees
    QString text;
    QColor color; // of the symbol and the text
    QColor dotColor; // the project's dot only

    friend bool operator==(const TaskRowMetaElement&, const TaskRowMetaElement&) = default;
};

struct TaskRowPriorityIcon {
    QString symbol;
    QColor color;
    QString accessibleName;
    friend bool operator==(const TaskRowPriorityIcon&, const TaskRowPriorityIcon&) = default;
};

// A destination of the project menus: the Inbox (no id) or a project.
using TaskRowProjectChoice = ProjectChoice;

// One entry of the row's context menu.
struct TaskRowMenuEntry {
    enum class Action { toggle, reschedule, setPriority, separator, duplicate, remove, submenu };
    Action action = Action::separator;
    QString title;
    QString symbol;
    bool destructive = false;
    bool enabled = true; // the user's rights allow it
    RescheduleOption reschedule = RescheduleOption::today; // reschedule only
    std::optional<TaskPriority> priority; // setPriority only
    QList<TaskRowMenuEntry> children; // submenu only
};

// Everything a task row shows, worked out from the task and the row's
// surroundings without any widget, and the task copies the row's own
// controls write. The row draws what this says.
class TaskRowPresenter {
public:
    struct Context {
        const QList<Project>* projects = nullptr; // the store's order; none: no projects
        std::optional<QString> myUid; // tells a shared Inbox's friend from the user
        AppTheme theme = AppTheme::stellar;
        AppearanceMode mode = AppearanceMode::medium;
        bool showProjectIndicator = true;
        bool use24HourTime = false;
        // The row is fading towards completion.
        bool completionAnimating = false;
        Timestamp now;
        const Calendar* calendar = nullptr; // the current one when null
    };

    TaskRowPresenter(const MKTask& task, Context context);

    const MKTask& task() const { return m_task; }
    const TaskRowColors& colors() const { return m_colors; }
    // What the user may do with the task; the row disables the rest.
    TaskRights rights() const;
    // Completed, or fading towards it.
    bool showsAsCompleted() const;

    // Checkbox.
    QColor checkmarkColor() const;

    // Title.
    QColor titleColor() const;
    QColor linkColor() const;
    std::optional<TaskRowPriorityIcon> priorityIcon() const;

    // Card.
    std::optional<QColor> priorityTint() const; // opacity already applied
    double priorityTintOpacity() const;
    bool showsPriorityStripe() const;
    QColor borderColor() const;
    double opacity() const;

    // Meta line.
    struct ProjectInfo {
        QString name;
        std::optional<QColor> color;
    };
    std::optional<ProjectInfo> projectInfo() const;
    QList<TaskRowMetaElement> metaElements() const;

    // Trailing controls.
    bool showsRecurrenceButton() const;
    QString projectMenuSymbol() const;
    QColor projectMenuColor() const;
    // The row's own project menu leaves out the personal and shared Inboxes.
    QList<TaskRowProjectChoice> projectMenuChoices() const;
    QString dateButtonSymbol() const;
    QColor dateButtonColor() const;
    QColor expandFillColor() const;

    // Quick edit.
    QString quickEditDueText() const;
    QColor quickEditDueColor() const;
    QString quickEditProjectName() const;
    // Every project, Inboxes included.
    QList<TaskRowProjectChoice> quickEditProjectChoices() const;
    static QColor pillColor(const std::optional<TaskPriority>& priority, const TaskRowColors& colors);

    // Context menu, rebuilt from the task each time it opens.
    QList<TaskRowMenuEntry> contextMenu() const;

    // Swipe panel symbols.
    QString completionPanelSymbol() const;

    // The copies the row's controls write: each changes only its fields and
    // stamps `updatedAt` with `now`.
    static MKTask withoutRecurrence(MKTask task, Timestamp now);
    static MKTask movedTo(MKTask task, const std::optional<QString>& projectId, Timestamp now);
    static MKTask withPriority(MKTask task, const std::optional<TaskPriority>& priority, Timestamp now);
    static MKTask rescheduled(MKTask task, RescheduleOption option, Timestamp now, const Calendar& calendar);
    // Due on the start of `day`'s day; the due time stays.
    static MKTask withDueDay(MKTask task, Timestamp day, Timestamp now, const Calendar& calendar);
    static MKTask withoutDueDate(MKTask task, Timestamp now);
    // An open copy with a new id, created now, without recurrence and without
    // any trace of a completion.
    static MKTask duplicated(MKTask task, Timestamp now, const QString& newId);

private:
    const Calendar& calendar() const;

    const MKTask& m_task;
    Context m_context;
    TaskRowColors m_colors;
};

} // namespace mk
