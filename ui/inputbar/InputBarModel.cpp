/*
 * Keeps the state behind a task entry line and turns that line into a stored task. Each edit goes
 * through setText to liveParse, which updates the keyword tracker, drops stale dismissals and
 * stores a fresh parse; the chips and the project picker are read from that state. addTask parses
 * once more, settles the project, stores the task and resets the line, remembering the typed text
 * so that takeBack can restore it if the store later reports a failure. Views follow through
 * changed() and focusRequested().
 */
#include "ui/inputbar/InputBarModel.h"

#include "store/InboxHome.h"

#include "models/NewTask.h"
#include "models/SettingsKeys.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/Regex.h"
#include "platform/Settings.h"
#include "platform/TextUtil.h"
#include "platform/Uuid.h"
#include "smartinput/NLParser.h"
#include "ui/components/DelayScheduler.h"
#include "ui/inputbar/InputBarStore.h"
#include "ui/navigation/MacNavModel.h"

#include <QTimer>
#include <algorithm>

namespace mk {

namespace {

std::optional<Project> firstWithId(const QList<Project>& projects, const QString& id)
{
    for (const Project& p : projects)
        if (p.id == id)
            return p;
    return std::nullopt;
}

} // namespace

// services.store must not be null. Null settings fall back to the standard ones, and a null nav
// leaves the new-task command unconnected.
InputBarModel::InputBarModel(Services services, std::optional<QString> projectId, OnTaskAdded onTaskAdded,
                             QObject* parent)
    : QObject(parent),
      m_store(*services.store),
      m_settings(services.settings ? *services.settings : Settings::standard()),
      m_clock(Clock::orSystem(services.clock)),
      m_scheduler(DelayScheduler::orEventLoop(services.scheduler)),
      m_nav(services.nav),
      m_projectId(std::move(projectId)),
      m_onTaskAdded(std::move(onTaskAdded))
{
    connect(&m_store, &InputBarStore::projectsChanged, this, &InputBarModel::changed);
    connect(&m_store, &InputBarStore::taskNotStored, this, &InputBarModel::takeBack);
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        if (key == inputBarKeys::widgetAddTaskRequested)
            takeWidgetRequest();
        else if (key == settingsKeys::smartInputEnabled)
            emit changed();
    });
    if (m_nav)
        connect(m_nav, &MacNavModel::newTaskTokenChanged, this, [this] { handleNewTaskCommand(); });
}

bool InputBarModel::smartInputEnabled() const
{
    return m_settings.get(settingsKeys::smartInputEnabled);
}

// ---- the field and the live parse ----

void InputBarModel::setText(const QString& text)
{
    // Stops a view that writes the same text back on changed() from looping.
    if (text == m_text)
        return;
    m_text = text;
    liveParse();
    emit changed();
}

// Emits nothing itself; callers emit changed() once their own state is complete. The order
// matters: the tracker needs the old and new text before m_previousText moves on, and both the
// tracker and the dismissals feed skipping(), which the parse reads.
void InputBarModel::liveParse()
{
    if (!smartInputEnabled()) {
        m_parse.reset();
        // Kept in step even with smart input off, so the tracker compares neighbouring texts once
        // it is switched on again.
        m_previousText = m_text;
        return;
    }
    // A reference into m_lineCalendar, so the reset for an empty field must stay after the last
    // use of it.
    const Calendar& calendar = lineCalendar();
    m_tracker.processTextChange(m_previousText, m_text, m_clock.now(), calendar);
    m_previousText = m_text;

    // A dismissal lasts while its phrase is still in the field.
    const QString lowered = TextUtil::lowercased(m_text);
    // Case is ignored. With "tomorrow" dismissed, cutting the field's word to "tomorro" forgets
    // the dismissal, and typing the last letter again lets the phrase count once more.
    m_dismissed.removeIf([&](const QString& keyword) { return !lowered.contains(TextUtil::lowercased(keyword)); });

    NLParseResult result = parseNow(m_text, calendar);
    if (result.projectQuery)
        setPicker(true, *result.projectQuery);
    else
        setPicker(false, QString());
    m_parse = std::move(result);
    // The next line reads the zone and locale of its own moment.
    if (m_text.isEmpty())
        m_lineCalendar.reset();
}

// Made on first use and then held, so every parse of one line shares the same calendar.
const Calendar& InputBarModel::lineCalendar() const
{
    if (!m_lineCalendar)
        m_lineCalendar.emplace();
    return *m_lineCalendar;
}

QSet<QString> InputBarModel::skipping() const
{
    return m_tracker.brokenKeywords() | m_dismissed;
}

NLParseResult InputBarModel::parseNow(const QString& text) const
{
    return parseNow(text, lineCalendar());
}

NLParseResult InputBarModel::parseNow(const QString& text, const Calendar& calendar) const
{
    // The clock is read on each call, unlike the calendar, so the parser gets the moment of this
    // parse and not that of the first key.
    return NLParser::parse(text, m_clock.now(), skipping(), calendar);
}

void InputBarModel::clear()
{
    m_selectedProject.reset();
    m_parse.reset();
    // The tracker, dismissals and previous text are emptied before liveParse runs, so it compares
    // empty with empty and, with smart input on, also drops the line's calendar.
    m_tracker = KeywordTracker{};
    m_dismissed.clear();
    m_previousText.clear();
    if (!m_text.isEmpty()) {
        m_text.clear();
        liveParse();
    }
    emit changed();
    requestFocus(false);
}

// ---- chips ----

QList<NLChipInfo> InputBarModel::visibleChips() const
{
    QList<NLChipInfo> out;
    if (!m_parse || !smartInputEnabled())
        return out;
    for (const NLChipInfo& chip : m_parse->chips)
        if (!m_dismissed.contains(chip.matchedText))
            out.append(chip);
    return out;
}

void InputBarModel::dismissChip(const NLChipInfo& chip)
{
    if (!isDismissable(chip))
        return;
    m_dismissed.insert(chip.matchedText);
    // Parsing again with the phrase skipped changes the result itself, not just the chip row. The
    // text is unchanged, so the tracker has nothing to process and liveParse is not needed.
    m_parse = parseNow(m_text);
    emit changed();
}

// ---- the project tag picker ----

void InputBarModel::setPicker(bool shown, const QString& query)
{
    // Sends no signal; the paths that call this emit changed() afterwards.
    m_showingPicker = shown;
    m_tagQuery = query;
}

// Matches anywhere in the name, ignoring case: "wor" finds both "Work" and "Homework". An empty
// query lists every project.
QList<Project> InputBarModel::pickerProjects() const
{
    const QString query = TextUtil::lowercased(m_tagQuery);
    QList<Project> out;
    for (const Project& p : m_store.projects())
        if (query.isEmpty() || TextUtil::lowercased(p.name).contains(query))
            out.append(p);
    return out;
}

std::optional<QString> InputBarModel::createPillName() const
{
    if (m_tagQuery.isEmpty())
        return std::nullopt;
    const QString query = TextUtil::lowercased(m_tagQuery);
    // Searching the filtered list is enough, since a name equal to the query also contains it. For
    // "work", a project "Homework" still leaves the pill on offer, while "Work" removes it.
    for (const Project& p : pickerProjects())
        if (TextUtil::lowercased(p.name) == query)
            return std::nullopt;
    return m_tagQuery;
}

void InputBarModel::selectProjectTag(const Project& project)
{
    // The choice is held as an id because the tag that named it is about to leave the text.
    m_selectedProject = project.id;
    setPicker(false, QString());
    applyStrippedText();
}

void InputBarModel::createAndSelectProjectTag(const QString& name)
{
    // A lone "#" names nothing; a project without a name is never made.
    if (name.isEmpty())
        return;
    const Project project = newProject(name);
    m_store.addProject(project);
    m_selectedProject = project.id;
    setPicker(false, QString());
    applyStrippedText();
}

void InputBarModel::applyStrippedText()
{
    const QString stripped = stripProjectTag(m_text);
    if (stripped != m_text) {
        // Written directly instead of through setText, so the selection and the new text are
        // announced by the single changed() below, which is also needed when the text held no tag.
        m_text = stripped;
        liveParse();
    }
    emit changed();
}

// Removes every tag, quoted or bare, then closes the gaps: "Buy #home milk" becomes "Buy  milk"
// and then "Buy milk". A lone "#" stays. If a replacement yields no value, the text from the step
// before is kept.
QString InputBarModel::stripProjectTag(const QString& text)
{
    static const Regex tags(QStringLiteral("#\"[^\"]+\"|#\\w+"));
    static const Regex whitespace(QStringLiteral("\\s+"));
    QString out = tags.replaceAll(text, QString()).value_or(text);
    out = whitespace.replaceAll(out, QStringLiteral(" ")).value_or(out);
    return TextUtil::trimmedWhitespaces(out);
}

// Only builds the value; the caller must pass it to the store. The sort order is the current
// project count, so with three projects the new one gets 3.
Project InputBarModel::newProject(const QString& name) const
{
    Project p;
    p.id = Uuid::randomString();
    p.name = name;
    p.icon = QStringLiteral("folder.fill");
    p.color.reset();
    p.sortOrder = m_store.projects().size();
    p.defaultView = ProjectViewMode::list;
    p.kanbanColumns = {QStringLiteral("todo"), QStringLiteral("inProgress"), QStringLiteral("done")};
    p.createdAt = m_clock.now();
    p.updatedAt = m_clock.now();
    return p;
}

// ---- the chosen project ----

void InputBarModel::setSelectedProjectId(const std::optional<QString>& id)
{
    if (id == m_selectedProject)
        return;
    m_selectedProject = id;
    emit changed();
}

std::optional<Project> InputBarModel::selectedProjectChip() const
{
    // A bar tied to a project shows no chip, and neither does a chosen id that is no longer in the
    // store's list.
    if (m_projectId || !m_selectedProject)
        return std::nullopt;
    return firstWithId(m_store.projects(), *m_selectedProject);
}

QList<Project> InputBarModel::menuProjects() const
{
    return m_store.projects();
}

QList<ProjectChoice> InputBarModel::menuChoices() const
{
    return projectChoices(m_store.projects(), m_store.myUid());
}

QString InputBarModel::choiceName(const Project& project) const
{
    return projectChoiceName(project, m_store.myUid());
}

bool InputBarModel::canAddToCurrentProject() const
{
    if (!m_projectId)
        return true;
    const std::optional<Project> project = firstWithId(m_store.projects(), *m_projectId);
    // A project not in the list does not block adding, but a listed one whose permissions come
    // back empty does.
    if (!project)
        return true;
    const std::optional<SharingPermissions> rights = m_store.permissions(*project);
    return rights && rights->canAdd;
}

// ---- adding ----

void InputBarModel::addTask()
{
    const QString trimmed = TextUtil::trimmedWhitespaces(m_text);
    if (trimmed.isEmpty())
        return;

    NLParseResult result;
    if (smartInputEnabled())
        result = parseNow(m_text);
    else
        result.title = trimmed;

    // An empty query (a lone "#") names no project: it neither finds one nor
    // makes one without a name.
    if (!m_selectedProject && result.projectQuery && !result.projectQuery->isEmpty()) {
        const QString query = TextUtil::lowercased(*result.projectQuery);
        for (const Project& p : m_store.projects()) {
            if (TextUtil::lowercased(p.name) == query) {
                m_selectedProject = p.id;
                break;
            }
        }
        if (!m_selectedProject) {
            const Project project = newProject(*result.projectQuery);
            m_store.addProject(project);
            // Also keeps a retry from making a second project: if the store refuses the task
            // below, this id stays selected and the tag lookup is skipped.
            m_selectedProject = project.id;
        }
    }

    // Neither chosen nor the bar's own project: the task goes where the
    // Inbox lives, the personal Inbox project once the Inbox is shared.
    const std::optional<QString> inboxHome = inboxHomeId(m_store.projects());
    // A picked or tagged project wins over the bar's own, which wins over the Inbox.
    const std::optional<QString> projectId = m_selectedProject ? m_selectedProject
                                             : m_projectId     ? m_projectId
                                                               : inboxHome;
    const MKTask task = NewTask{result.title,         result.dueDate, result.dueTime,     result.priority,
                                result.recurringRule, projectId,      m_store.taskCount()}
                            .build(m_clock.now());

    // On refusal the text, project and dismissals are left alone, so the user can try again.
    if (!m_store.addTask(task)) {
        emit changed();
        requestFocus(true);
        return;
    }

    // The database answers within moments; a few adds typed back to back
    // are all that can be waiting.
    constexpr qsizetype kRemembered = 32;
    // Holds the raw text, not the parsed title, so tags and date words come back too. The entry is
    // added only after addTask returns, so a failure signal has to arrive later than that to find
    // it.
    m_unconfirmed.append({task.id, m_text});
    if (m_unconfirmed.size() > kRemembered)
        m_unconfirmed.removeFirst();

    // The host is told whatever the toast settings are; returning true means it gave its own
    // notice. This runs before the reset, so the callback still finds the typed line in the model.
    const bool hostNotified = m_onTaskAdded && m_onTaskAdded(task);
    if (!hostNotified && m_settings.get(settingsKeys::showInboxToast) && !m_projectId && task.projectId == inboxHome &&
        !task.dueDate)
        showInboxToast();

    m_selectedProject.reset();
    m_parse.reset();
    m_tracker = KeywordTracker{};
    m_dismissed.clear();
    m_previousText.clear();
    m_text.clear();
    liveParse();
    emit changed();
}

void InputBarModel::takeBack(const QString& taskId)
{
    const auto it = std::find_if(m_unconfirmed.begin(), m_unconfirmed.end(),
                                 [&](const auto& entry) { return entry.first == taskId; });
    if (it == m_unconfirmed.end())
        return;
    // Copied out first because erasing the entry invalidates the iterator.
    const QString typed = it->second;
    m_unconfirmed.erase(it);
    // "Added to Inbox" was not true.
    if (m_toastVisible) {
        m_toastVisible = false;
        emit changed();
    }
    // What the user typed since stays; the lost line comes back only to an
    // empty field, and the alert tells of the rest.
    if (!m_text.trimmed().isEmpty())
        return;
    setText(typed);
    emit changed();
    requestFocus(true);
}

// ---- the toast ----

void InputBarModel::showInboxToast()
{
    m_toastVisible = true;
    // Nothing cancels an earlier hide: a second add within the delay is
    // hidden by the first add's block.
    m_scheduler.after(kToastMilliseconds, this, [this] { hideInboxToast(); });
}

void InputBarModel::hideInboxToast()
{
    // Hides left over from earlier toasts may fire when none is showing; they end here without a
    // signal.
    if (!m_toastVisible)
        return;
    m_toastVisible = false;
    emit changed();
}

// ---- focus ----

void InputBarModel::setInputFocused(bool focused)
{
    // Records what the field reports and so sends no focusRequested, unlike requestFocus, which
    // tells the field what to do and signals even when the flag already matches.
    if (focused == m_focused)
        return;
    m_focused = focused;
    emit changed();
}

void InputBarModel::requestFocus(bool focused)
{
    m_focused = focused;
    emit focusRequested(focused);
    emit changed();
}

void InputBarModel::appeared()
{
    // Picks up requests raised before this model was connected to the change signals.
    takeWidgetRequest();
    handleNewTaskCommand();
}

void InputBarModel::takeWidgetRequest()
{
    if (!m_settings.get(inputBarKeys::widgetAddTaskRequested))
        return;
    // Lowered before focus is requested, so a repeated call, including one set off by this change,
    // finds the request already taken.
    m_settings.set(inputBarKeys::widgetAddTaskRequested, false);
    requestFocus(true);
}

void InputBarModel::handleNewTaskCommand()
{
    // Only a bar without its own project answers, and only while Today is selected; otherwise the
    // pending flag stays up.
    if (!m_nav || m_projectId || m_nav->selection() != MacSidebarItem::today || !m_nav->pendingNewTask())
        return;
    m_nav->setPendingNewTask(false);
    // The field takes the focus on the next turn, after the flag is down.
    QTimer::singleShot(0, this, [this] { requestFocus(true); });
}

} // namespace mk
