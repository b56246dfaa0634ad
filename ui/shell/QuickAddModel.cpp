/*
 * Holds the state of the quick-add panel and turns its text into a task. addTask() trims the text,
 * parses it if smart input is on, finds or creates the project and hands the task to the store.
 * Only an accepted task clears the text, shows the confirmation and is tracked. The setters signal
 * real changes only, so views can follow them without being told the same value twice.
 */
#include "ui/shell/QuickAddModel.h"

#include "store/InboxHome.h"

#include "diagnostics/Analytics.h"
#include "models/MKTask.h"
#include "models/NewTask.h"
#include "models/Project.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "platform/Uuid.h"
#include "smartinput/NLParser.h"
#include "ui/shell/QuickAddStore.h"

#include <QCoreApplication>
#include <QTimer>

namespace mk {

// An empty track function falls back to Analytics::track, so the member can be called without a
// check.
QuickAddModel::QuickAddModel(QuickAddStore& store, Settings& settings, const Clock& clock, Track track, QObject* parent)
    : QObject(parent),
      m_store(store),
      m_settings(settings),
      m_clock(clock),
      m_track(track ? std::move(track) : Track([](const QString& e, const QVariantMap& p) { Analytics::track(e, p); }))
{
    connect(&store, &QuickAddStore::tasksChanged, this, &QuickAddModel::countChanged);
}

void QuickAddModel::setSignedIn(bool signedIn)
{
    if (m_signedIn == signedIn)
        return;
    m_signedIn = signedIn;
    emit signedInChanged(signedIn);
}

void QuickAddModel::setText(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    emit textChanged(text);
}

bool QuickAddModel::canAdd() const
{
    // Uses the same trimming as addTask(), so text made only of spaces counts as empty in both.
    return !m_text.trimmed().isEmpty();
}

void QuickAddModel::setJustAdded(bool justAdded)
{
    if (m_justAdded == justAdded)
        return;
    m_justAdded = justAdded;
    emit justAddedChanged(justAdded);
}

int QuickAddModel::todayOpenCount() const
{
    const Calendar calendar;
    // Read once, so that every task is compared with the same day even if midnight passes during
    // the loop.
    const Timestamp now = m_clock.now();
    int count = 0;
    // Shared tasks count too. At 09:00 a task due at 23:00 the same day is counted; completed
    // tasks and those without a due date are not.
    for (const MKTask& task : m_store.allTasksIncludingShared())
        if (!task.isCompleted && task.dueDate && calendar.isSameDay(*task.dueDate, now))
            ++count;
    return count;
}

QString QuickAddModel::statusText() const
{
    // The confirmation takes the place of the count until the timer started in addTask() resets
    // it.
    if (m_justAdded)
        return QCoreApplication::translate("QuickAdd", "Added \u2713");
    return QString::number(todayOpenCount()) + QCoreApplication::translate("QuickAdd", " due today");
}

// Returns the id of the first project whose name matches regardless of case, so "work" finds
// "Work". Without a match it creates a project with the name as typed and adds it to the store.
QString QuickAddModel::resolveProject(const QString& query)
{
    const QList<Project> projects = m_store.projects();
    const QString wanted = query.toLower();
    for (const Project& project : projects)
        if (project.name.toLower() == wanted)
            return project.id;

    Project project;
    project.id = Uuid::randomString();
    project.name = query;
    project.icon = QStringLiteral("folder.fill");
    // With three projects present, the new one gets 3.
    project.sortOrder = projects.size();
    project.defaultView = ProjectViewMode::list;
    project.kanbanColumns = Project::defaultKanbanColumns();
    project.createdAt = m_clock.now();
    project.updatedAt = m_clock.now();
    m_store.addProject(project);
    return project.id;
}

bool QuickAddModel::addTask()
{
    const QString trimmed = m_text.trimmed();
    if (trimmed.isEmpty())
        return false;

    NLParseResult parsed;
    // With smart input off, the whole trimmed text becomes the title, and the other fields keep
    // their defaults.
    if (m_settings.get(kSmartInputEnabledKey))
        parsed = NLParser::parse(trimmed, m_clock.now(), {}, Calendar());
    else
        parsed.title = trimmed;

    // A lone "#" leaves an empty tag; it names no project, so the task goes
    // to the Inbox rather than into a new project without a name.
    std::optional<QString> projectId = inboxHomeId(m_store.projects());
    if (parsed.projectQuery && !parsed.projectQuery->isEmpty())
        projectId = resolveProject(*parsed.projectQuery);

    const MKTask task = NewTask{parsed.title,         parsed.dueDate, parsed.dueTime,        parsed.priority,
                                parsed.recurringRule, projectId,      m_store.tasks().size()}
                            .build(m_clock.now());

    // When the store refuses the task, the text stays in place for another try, and nothing is
    // confirmed or tracked.
    if (!m_store.addTask(task, false))
        return false;

    setText(QString());
    setJustAdded(true);
    m_track(QStringLiteral("task_added"), {{QStringLiteral("source"), QStringLiteral("menu_bar")}});
    // Every add schedules its own reset; an earlier one may end a later
    // confirmation early, as intended.
    QTimer::singleShot(kConfirmationMs, this, [this] { setJustAdded(false); });
    return true;
}

} // namespace mk
