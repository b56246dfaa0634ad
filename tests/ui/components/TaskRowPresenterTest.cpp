/*
 * Checks how a task and a context become what a row shows: its card look, title, meta line, menus
 * and buttons, and the changed copies of a task that the row's actions produce. The helpers fix
 * the clock, time zone, locale and theme, so expected dates, texts and colours are constants.
 * Tests with many variants take their inputs and expected results from case tables, while the
 * others build a task, change a field and present it again. The last tests call static functions
 * that take a task and return a new one, with the time passed in.
 */
#include "platform/Calendar.h"
#include "support/ParamNames.h"
#include "support/QtPrinters.h"
#include "ui/components/SystemColors.h"
#include "ui/components/TaskRowPresenter.h"
#include "ui/theme/HexColor.h"

#include <gtest/gtest.h>

namespace mk::test {
namespace {

using Kind = TaskRowMetaElement::Kind;

// Built on first call, which lets kNow and the case tables use it while the program's globals are
// still being initialised. Being static, it also outlives the contexts that hold its address.
const Calendar& berlinCalendar()
{
    static const Calendar calendar(QStringLiteral("Europe/Berlin"), QStringLiteral("en_US"));
    return calendar;
}

// Takes Berlin wall-clock time with seconds set to zero. The result is dereferenced unchecked, so
// the parts must form a real date. For example, (2026, 3, 11, 15) is 15:00 in Berlin, which is
// 14:00 UTC because summer time has not begun.
Timestamp berlin(int year, int month, int day, int hour = 0, int minute = 0)
{
    return *berlinCalendar().date({year, month, day, hour, minute, 0});
}

// Wednesday 11 March 2026, 15:00 in Berlin.
const Timestamp kNow = berlin(2026, 3, 11, 15);

// The base task is open and has no due date, priority or project, so a test sets just what it is
// about. Both stamps lie ten days before kNow, which makes a refreshed updatedAt visible.
MKTask task(const QString& title = QStringLiteral("Call the plumber"))
{
    MKTask t;
    t.id = QStringLiteral("t1");
    t.title = title;
    t.createdAt = berlin(2026, 3, 1);
    t.updatedAt = berlin(2026, 3, 1);
    return t;
}

Project project(const QString& id, const QString& name)
{
    Project p;
    p.id = id;
    p.name = name;
    return p;
}

// Works on its own copy, so a palette colour passed in keeps its opacity.
QColor alpha(QColor c, qreal a)
{
    c.setAlphaF(a);
    return c;
}

// The project list is handed over by address, so callers keep it in a local or a fixture member
// that lives as long as the presenter. No user id is set here; a test that depends on who is
// signed in sets myUid itself.
TaskRowPresenter::Context context(AppearanceMode mode = AppearanceMode::dark, const QList<Project>* projects = nullptr)
{
    TaskRowPresenter::Context c;
    c.projects = projects;
    c.theme = AppTheme::stellar;
    c.mode = mode;
    c.now = kNow;
    c.calendar = &berlinCalendar();
    c.use24HourTime = true;
    return c;
}

// Must name the same theme as context(), or the colour comparisons would be made against another
// palette.
QColor accent()
{
    return colorFromHex(palette(AppTheme::stellar).accent);
}

// ---- card: tint, stripe, border, priority icon ----

struct CardCase {
    // Becomes part of the test's name, so it has to be unique in its table and use only letters,
    // digits and underscores.
    const char* name;
    std::optional<TaskPriority> priority;
    bool completed;
    AppearanceMode mode;
    // Zero stands for no tint at all and sends the test into the branch that expects the plain
    // border.
    double tintOpacity;
    bool stripe;
    // Empty when no icon is expected, as for low priority, which still has a stripe.
    std::optional<QString> icon;
};

MK_PRINT_ROW_AS(CardCase, name)

class TaskRowCardLookTest : public testing::TestWithParam<CardCase> {};

TEST_P(TaskRowCardLookTest, FollowsPriorityModeAndCompletion)
{
    const CardCase& row = GetParam();
    MKTask t = task();
    t.priority = row.priority;
    t.isCompleted = row.completed;
    const TaskRowPresenter p(t, context(row.mode));
    EXPECT_DOUBLE_EQ(p.priorityTintOpacity(), row.tintOpacity);
    EXPECT_EQ(p.showsPriorityStripe(), row.stripe);
    // Reduces the icon to its symbol, keeping a missing icon as nullopt, so that one comparison
    // covers both presence and choice.
    EXPECT_EQ(p.priorityIcon() ? std::optional<QString>(p.priorityIcon()->symbol) : std::nullopt, row.icon);
    if (row.tintOpacity > 0) {
        // Medium mode shares the white base with dark; only light mode tints with black.
        const QColor base = row.mode == AppearanceMode::light ? QColor(Qt::black) : QColor(Qt::white);
        EXPECT_EQ(p.priorityTint(), alpha(base, row.tintOpacity));
        // The border's opacity stays at 0.3 whatever the strength of the tint.
        EXPECT_EQ(p.borderColor(), alpha(accent(), 0.3));
    } else {
        EXPECT_FALSE(p.priorityTint());
        EXPECT_EQ(p.borderColor(), p.colors().border);
    }
}

// In light mode the tint halves with each step down in priority: 0.08, 0.04, 0.02. The last row
// shows that completion overrides priority: a completed high task loses tint, stripe and icon
// together.
INSTANTIATE_TEST_SUITE_P(
    Cases, TaskRowCardLookTest,
    testing::Values(
        CardCase{"high_dark", TaskPriority::high, false, AppearanceMode::dark, 0.14, true,
                 QStringLiteral("exclamationmark.3")},
        CardCase{"high_light", TaskPriority::high, false, AppearanceMode::light, 0.08, true,
                 QStringLiteral("exclamationmark.3")},
        CardCase{"medium_medium", TaskPriority::medium, false, AppearanceMode::medium, 0.08, true,
                 QStringLiteral("exclamationmark.2")},
        CardCase{"medium_light", TaskPriority::medium, false, AppearanceMode::light, 0.04, true,
                 QStringLiteral("exclamationmark.2")},
        CardCase{"low_dark_no_icon", TaskPriority::low, false, AppearanceMode::dark, 0.04, true, std::nullopt},
        CardCase{"low_light", TaskPriority::low, false, AppearanceMode::light, 0.02, true, std::nullopt},
        CardCase{"none", std::nullopt, false, AppearanceMode::dark, 0, false, std::nullopt},
        CardCase{"completed_high_plain", TaskPriority::high, true, AppearanceMode::dark, 0, false, std::nullopt}),
    [](const testing::TestParamInfo<CardCase>& row) { return std::string(row.param.name); });

TEST(TaskRowPresenterTest, CompletedOrFadingTitlesAreMutedStruckAndFaded)
{
    MKTask open = task();
    TaskRowPresenter::Context c = context(AppearanceMode::light);
    const TaskRowPresenter plain(open, c);
    EXPECT_EQ(plain.titleColor(), QColor(0x11, 0x18, 0x27));
    EXPECT_EQ(plain.linkColor(), accent());
    EXPECT_FALSE(plain.showsAsCompleted());
    EXPECT_DOUBLE_EQ(plain.opacity(), 1.0);

    // The task itself stays open here; the flag alone must give it the completed look during the
    // pause before completion.
    c.completionAnimating = true;
    const TaskRowPresenter fading(open, c);
    EXPECT_TRUE(fading.showsAsCompleted());
    EXPECT_EQ(fading.titleColor(), alpha(QColor(0x11, 0x18, 0x27), 0.5));
    // A link gives up the accent too, so it does not stand out in a faded title.
    EXPECT_EQ(fading.linkColor(), fading.colors().muted);
    EXPECT_DOUBLE_EQ(fading.opacity(), 0.4);

    MKTask done = task();
    done.isCompleted = true;
    const TaskRowPresenter completed(done, context(AppearanceMode::dark));
    // The title is still at half strength, but that comes from the colour's alpha and not from the
    // row's opacity.
    EXPECT_EQ(completed.titleColor(), alpha(Qt::white, 0.5));
    EXPECT_DOUBLE_EQ(completed.opacity(), 1.0) << "only the pause fades";
}

// ---- meta line ----

struct MetaCase {
    const char* name;
    // Applied to a fresh base task, so a row of the table states just the fields that matter to
    // it.
    std::function<void(MKTask&)> shape;
    bool showProject;
    bool use24Hour;
    // An empty text means the element is present but carries no words, as with recurrence and
    // assignees.
    QList<std::pair<Kind, QString>> expected; // kind and text, in order
};

MK_PRINT_ROW_AS(MetaCase, name)

class TaskRowMetaLineTest : public testing::TestWithParam<MetaCase> {
protected:
    // The lambda is called on the spot because project() sets only an id and a name, and the first
    // project needs a colour as well.
    QList<Project> projects{[] {
                                Project p = project(QStringLiteral("p1"), QStringLiteral("Garden"));
                                p.color = QStringLiteral("green");
                                return p;
                            }(),
                            project(QStringLiteral("p2"), QStringLiteral("Plain"))};
};

TEST_P(TaskRowMetaLineTest, ListsItsFactsInOrder)
{
    const MetaCase& row = GetParam();
    MKTask t = task();
    row.shape(t);
    TaskRowPresenter::Context c = context(AppearanceMode::dark, &projects);
    c.showProjectIndicator = row.showProject;
    c.use24HourTime = row.use24Hour;
    QList<std::pair<Kind, QString>> got;
    for (const TaskRowMetaElement& e : TaskRowPresenter(t, c).metaElements())
        got.append({e.kind, e.text});
    // Comparing whole lists also catches an extra, missing or misplaced element.
    EXPECT_EQ(got, row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TaskRowMetaLineTest,
    testing::Values(
        MetaCase{"nothing", [](MKTask&) {}, true, true, {}},
        MetaCase{"time_comes_after_project",
                 [](MKTask& m) {
                     // One day after kNow, hence the expected text "Tomorrow". The date and the
                     // time are separate elements, with the project between them.
                     m.dueDate = berlin(2026, 3, 12);
                     m.dueTime = QStringLiteral("14:30");
                     m.projectId = QStringLiteral("p1");
                 },
                 true,
                 true,
                 {{Kind::dueDate, QStringLiteral("Tomorrow")},
                  {Kind::project, QStringLiteral("Garden")},
                  {Kind::dueTime, QStringLiteral("14:30")}}},
        MetaCase{"twelve_hour_time_without_date",
                 [](MKTask& m) { m.dueTime = QStringLiteral("14:30"); },
                 true,
                 false,
                 {{Kind::dueTime, QStringLiteral("2:30 PM")}}},
        MetaCase{"project_hidden_by_host", [](MKTask& m) { m.projectId = QStringLiteral("p1"); }, false, true, {}},
        MetaCase{
            "unlisted_project_shows_nothing", [](MKTask& m) { m.projectId = QStringLiteral("gone"); }, true, true, {}},
        MetaCase{
            "recurrence_subtasks_assignees",
            [](MKTask& m) {
                // Completion does not remove these elements from the line.
                m.isCompleted = true;
                m.recurringRule = RecurringRule{};
                // Subtasks a and c are done and b is not, which gives "2/3".
                m.subtasks = QList<SubTask>{{QStringLiteral("a"), QStringLiteral("A"), true},
                                            {QStringLiteral("b"), QStringLiteral("B"), false},
                                            {QStringLiteral("c"), QStringLiteral("C"), true}};
                m.assigneeNames = QMap<QString, QString>{{QStringLiteral("u1"), QStringLiteral("Ann")}};
            },
            true,
            true,
            {{Kind::recurrence, QString()}, {Kind::subtasks, QStringLiteral("2/3")}, {Kind::assignees, QString()}}},
        MetaCase{"empty_lists_show_nothing",
                 [](MKTask& m) {
                     // Lists that are set but empty must behave like unset ones, so no "0/0"
                     // appears.
                     m.subtasks = QList<SubTask>{};
                     m.assigneeNames = QMap<QString, QString>{};
                 },
                 true,
                 true,
                 {}}),
    [](const testing::TestParamInfo<MetaCase>& row) { return std::string(row.param.name); });

TEST(TaskRowPresenterTest, MetaColoursMarkOverdueDatesFullSubtasksAndProjectDots)
{
    QList<Project> projects{project(QStringLiteral("p1"), QStringLiteral("No colour")), [] {
                                Project p = project(QStringLiteral("p2"), QStringLiteral("Hex"));
                                p.color = QStringLiteral("#112233");
                                return p;
                            }()};
    MKTask t = task();
    // Two days before kNow, so the date counts as overdue and takes the warning symbol and red.
    t.dueDate = berlin(2026, 3, 9, 18);
    t.dueTime = QStringLiteral("09:00");
    t.projectId = QStringLiteral("p1");
    // One of one done makes the count complete, and that is what turns its colour from muted to
    // highlight.
    t.subtasks = QList<SubTask>{{QStringLiteral("a"), QStringLiteral("A"), true}};
    const TaskRowPresenter p(t, context(AppearanceMode::light, &projects));
    const QList<TaskRowMetaElement> meta = p.metaElements();
    // The checks below go by position: date, project, time, subtasks. A wrong size has to end the
    // test before they index the list.
    ASSERT_EQ(meta.size(), 4);
    EXPECT_EQ(meta[0].symbol, QStringLiteral("exclamationmark.circle.fill"));
    EXPECT_EQ(meta[0].color, systemColors::red());
    EXPECT_EQ(meta[1].dotColor, accent()) << "a project without a colour gets the accent dot";
    EXPECT_EQ(meta[2].color, p.colors().muted) << "the time stays muted when overdue";
    EXPECT_EQ(meta[3].text, QStringLiteral("1/1"));
    EXPECT_EQ(meta[3].color, p.colors().highlight);

    // Only the project changes, so its element is still at index 1, now with the dot colour read
    // from the hex string.
    t.projectId = QStringLiteral("p2");
    EXPECT_EQ(TaskRowPresenter(t, context(AppearanceMode::light, &projects)).metaElements()[1].dotColor,
              QColor(0x11, 0x22, 0x33));
}

// ---- menus and controls ----

TEST(TaskRowPresenterTest, QuickEditNamesTheFriendOfEachSharedInbox)
{
    // Both inboxes get the same stored name, so only the friend's name can tell them apart. The
    // signed-in user is listed first, which means that simply taking the first member would give
    // "From Me".
    auto sharedInbox = [](const char* id, const char* friendName) {
        Project inbox = project(QString::fromUtf8(id), QStringLiteral("Shared Inbox"));
        inbox.isSharedInbox = true;
        SharedProjectMember me, other;
        me.userId = QStringLiteral("me");
        me.displayName = QStringLiteral("Me");
        other.userId = QString::fromUtf8(id) + QStringLiteral("-friend");
        other.displayName = QString::fromUtf8(friendName);
        inbox.members = QList<SharedProjectMember>{me, other};
        return inbox;
    };
    const QList<Project> projects{sharedInbox("a", "Bob"), sharedInbox("b", "Cara")};
    MKTask t = task();
    t.projectId = QStringLiteral("b");
    TaskRowPresenter::Context c = context(AppearanceMode::dark, &projects);
    // Lets the presenter tell the user's own membership from the friend's.
    c.myUid = QStringLiteral("me");
    const TaskRowPresenter p(t, c);
    QStringList quick;
    for (const TaskRowProjectChoice& choice : p.quickEditProjectChoices())
        quick.append(choice.name);
    // "Inbox" leads the list even though no personal inbox is among the projects.
    EXPECT_EQ(quick, (QStringList{"Inbox", "From Bob", "From Cara"}));
    EXPECT_EQ(p.quickEditProjectName(), QStringLiteral("From Cara"));
}

TEST(TaskRowPresenterTest, TheRowsProjectMenuLeavesOutSharedInboxesAndBothFoldThePersonalInboxIntoInbox)
{
    Project personal = project(QStringLiteral("inbox"), QStringLiteral("My Inbox"));
    personal.isPersonalInbox = true;
    Project sharedInbox = project(QStringLiteral("si"), QStringLiteral("Team Inbox"));
    sharedInbox.isShared = true;
    sharedInbox.isSharedInbox = true;
    Project iconed = project(QStringLiteral("p2"), QStringLiteral("Work"));
    iconed.icon = QStringLiteral("briefcase");
    // The shared inbox sits between two ordinary projects, so the expected lists show that leaving
    // it out or keeping it does not disturb the order of the rest.
    const QList<Project> projects{personal, project(QStringLiteral("p1"), QStringLiteral("Garden")), sharedInbox,
                                  iconed};
    const MKTask t = task();
    const TaskRowPresenter p(t, context(AppearanceMode::dark, &projects));
    using Choice = TaskRowProjectChoice;
    // The personal inbox takes the tray symbol and the name "Inbox", a project without an icon
    // falls back to a folder, and a chosen icon is kept.
    EXPECT_EQ(p.projectMenuChoices(),
              (QList<Choice>{{QStringLiteral("inbox"), QStringLiteral("Inbox"), QStringLiteral("tray.fill")},
                             {QStringLiteral("p1"), QStringLiteral("Garden"), QStringLiteral("folder.fill")},
                             {QStringLiteral("p2"), QStringLiteral("Work"), QStringLiteral("briefcase")}}));
    QStringList quick;
    for (const Choice& c : p.quickEditProjectChoices())
        quick.append(c.name);
    // The personal Inbox project is the Inbox: one entry, not a second one
    // under its stored name.
    // A shared Inbox reads by its friend, as on the Inbox screen: with no
    // one signed in, "From Shared".
    EXPECT_EQ(quick, (QStringList{QStringLiteral("Inbox"), QStringLiteral("Garden"), QStringLiteral("From Shared"),
                                  QStringLiteral("Work")}));
    // The task has no project id, which counts as being in the Inbox.
    EXPECT_EQ(p.quickEditProjectName(), QStringLiteral("Inbox"));
    EXPECT_EQ(p.projectMenuSymbol(), QStringLiteral("folder"));
    MKTask unlisted = task();
    unlisted.projectId = QStringLiteral("gone");
    const TaskRowPresenter u(unlisted, context(AppearanceMode::dark, &projects));
    // For an id that matches no listed project the symbol is still the filled folder, while the
    // name falls back to "Inbox". The two therefore differ for such a task.
    EXPECT_EQ(u.projectMenuSymbol(), QStringLiteral("folder.fill"));
    EXPECT_EQ(u.quickEditProjectName(), QStringLiteral("Inbox"));
}

// Reads one level of a menu and leaves submenus to a separate call on their children. Separators
// become "--" so that their position is compared too.
QStringList titles(const QList<TaskRowMenuEntry>& entries)
{
    QStringList out;
    for (const TaskRowMenuEntry& e : entries)
        out.append(e.action == TaskRowMenuEntry::Action::separator ? QStringLiteral("--") : e.title);
    return out;
}

TEST(TaskRowPresenterTest, TheContextMenuFollowsCompletion)
{
    MKTask t = task();
    const QList<TaskRowMenuEntry> open = TaskRowPresenter(t, context()).contextMenu();
    EXPECT_EQ(titles(open), (QStringList{"Complete", "Reschedule", "Priority", "--", "Duplicate", "Delete"}));
    // Indexes 1 and 2 are Reschedule and Priority in the order checked just above; a new entry
    // before them would shift both.
    EXPECT_EQ(titles(open[1].children), (QStringList{"Today", "Tomorrow", "Next Week", "Remove Date"}));
    EXPECT_EQ(titles(open[2].children), (QStringList{"None", "Low", "Medium", "High"}));
    EXPECT_TRUE(open.last().destructive);
    t.isCompleted = true;
    // A completed task loses Reschedule and Priority, and its first entry now undoes the
    // completion.
    EXPECT_EQ(titles(TaskRowPresenter(t, context()).contextMenu()),
              (QStringList{"Mark Incomplete", "--", "Duplicate", "Delete"}));
}

TEST(TaskRowPresenterTest, TheDateButtonIsWhiteInMediumAndAccentElsewhere)
{
    MKTask t = task();
    EXPECT_EQ(TaskRowPresenter(t, context(AppearanceMode::medium)).dateButtonSymbol(), QStringLiteral("calendar"));
    // With no due date the button uses the light mode's title colour at half strength; the accent
    // and the white below belong to a task that has a date.
    EXPECT_EQ(TaskRowPresenter(t, context(AppearanceMode::light)).dateButtonColor(),
              alpha(QColor(0x11, 0x18, 0x27), 0.5));
    t.dueDate = kNow;
    EXPECT_EQ(TaskRowPresenter(t, context(AppearanceMode::medium)).dateButtonSymbol(),
              QStringLiteral("calendar.badge.checkmark"));
    EXPECT_EQ(TaskRowPresenter(t, context(AppearanceMode::medium)).dateButtonColor(), QColor(Qt::white));
    EXPECT_EQ(TaskRowPresenter(t, context(AppearanceMode::dark)).dateButtonColor(), accent());
    EXPECT_EQ(TaskRowPresenter(t, context(AppearanceMode::light)).dateButtonColor(), accent());
}

// ---- the copies the row writes ----

struct RescheduleCase {
    const char* name;
    RescheduleOption option;
    // Expected as midnight in Berlin, or empty when the date is removed.
    std::optional<Timestamp> dueDate;
    std::optional<QString> dueTime;
};

MK_PRINT_ROW_AS(RescheduleCase, name)

class TaskRowRescheduleTest : public testing::TestWithParam<RescheduleCase> {};

TEST_P(TaskRowRescheduleTest, MovesTheDayAndKeepsTheTime)
{
    MKTask t = task();
    // The old due date is well before kNow, which shows that the options count from now:
    // "tomorrow" must give 12 March, not 3 March.
    t.dueDate = berlin(2026, 3, 2, 10);
    t.dueTime = QStringLiteral("10:15");
    const MKTask moved = TaskRowPresenter::rescheduled(t, GetParam().option, kNow, berlinCalendar());
    EXPECT_EQ(moved.dueDate, GetParam().dueDate);
    EXPECT_EQ(moved.dueTime, GetParam().dueTime);
    EXPECT_EQ(moved.updatedAt, kNow);
    // Puts back the three fields that may change, so a single comparison with the original reveals
    // a change to any other field that task equality covers.
    MKTask rest = moved;
    rest.dueDate = t.dueDate;
    rest.dueTime = t.dueTime;
    rest.updatedAt = t.updatedAt;
    EXPECT_EQ(rest, t) << "nothing else changes";
}

// From Wednesday 11 March, next week means seven days on, 18 March. Today is the start of the 11th
// and not 15:00, and removing the date takes the time with it, since the old time would have no
// day to belong to.
INSTANTIATE_TEST_SUITE_P(
    Options, TaskRowRescheduleTest,
    testing::Values(RescheduleCase{"today", RescheduleOption::today, berlin(2026, 3, 11), QStringLiteral("10:15")},
                    RescheduleCase{"tomorrow", RescheduleOption::tomorrow, berlin(2026, 3, 12),
                                   QStringLiteral("10:15")},
                    RescheduleCase{"next_week_same_weekday", RescheduleOption::nextWeek, berlin(2026, 3, 18),
                                   QStringLiteral("10:15")},
                    RescheduleCase{"remove_date", RescheduleOption::removeDate, std::nullopt, std::nullopt}),
    [](const testing::TestParamInfo<RescheduleCase>& row) { return std::string(row.param.name); });

TEST(TaskRowPresenterTest, APickedDayIsItsStartAndKeepsTheTime)
{
    MKTask t = task();
    t.dueDate = berlin(2026, 3, 2, 10);
    t.dueTime = QStringLiteral("10:15");
    // Late in the evening the day is still that day in the user's zone.
    const MKTask moved = TaskRowPresenter::withDueDay(t, berlin(2026, 3, 20, 23, 30), kNow, berlinCalendar());
    // Midnight in Berlin on the 20th is 23:00 UTC on the 19th, so a day start worked out in UTC
    // would be an hour off and fail here.
    EXPECT_EQ(moved.dueDate, berlin(2026, 3, 20));
    EXPECT_EQ(moved.dueTime, QStringLiteral("10:15"));
    // Starts again from the task that still has both fields, so clearing the time is really
    // tested.
    const MKTask cleared = TaskRowPresenter::withoutDueDate(t, kNow);
    EXPECT_FALSE(cleared.dueDate);
    EXPECT_FALSE(cleared.dueTime);
    EXPECT_EQ(cleared.updatedAt, kNow);
}

TEST(TaskRowPresenterTest, ADuplicateOfACompletedRecurringTaskIsOpenPlainAndNew)
{
    MKTask t = task();
    t.isCompleted = true;
    t.completedAt = berlin(2026, 3, 10);
    t.completedBy = QStringLiteral("u2");
    t.completedByName = QStringLiteral("Bea");
    t.kanbanColumn = QStringLiteral("done");
    t.recurringRule = RecurringRule{};
    t.subtasks = QList<SubTask>{{QStringLiteral("a"), QStringLiteral("A"), true}};
    t.createdBy = QStringLiteral("u1");
    t.priority = TaskPriority::high;
    // kNow falls on a whole second, so the added 0.123456 s shows where precision is kept: the
    // stamps must carry the fraction, while the sort order drops it.
    const Timestamp now = kNow.addMicros(123'456);
    const MKTask copy = TaskRowPresenter::duplicated(t, now, QStringLiteral("NEW"));
    EXPECT_EQ(copy.id, QStringLiteral("NEW"));
    EXPECT_FALSE(copy.isCompleted);
    EXPECT_FALSE(copy.completedAt);
    EXPECT_FALSE(copy.completedBy);
    EXPECT_FALSE(copy.completedByName);
    EXPECT_EQ(copy.kanbanColumn, QStringLiteral("todo"));
    EXPECT_FALSE(copy.recurringRule);
    EXPECT_EQ(copy.createdAt, now);
    EXPECT_EQ(copy.updatedAt, now);
    EXPECT_EQ(copy.sortOrder, now.micros / 1'000'000);
    EXPECT_EQ(copy.title, t.title);
    // Subtasks are copied as they stand, so one that was ticked stays ticked in the otherwise open
    // copy.
    EXPECT_EQ(copy.subtasks, t.subtasks);
    // The creator stays that of the original task; duplicating does not reassign it.
    EXPECT_EQ(copy.createdBy, t.createdBy);
    EXPECT_EQ(copy.priority, t.priority);

    MKTask custom = t;
    // A column other than "done" is kept, even though the task being copied is completed.
    custom.kanbanColumn = QStringLiteral("review");
    EXPECT_EQ(TaskRowPresenter::duplicated(custom, now, QStringLiteral("N2")).kanbanColumn, QStringLiteral("review"));
}

} // namespace
} // namespace mk::test
