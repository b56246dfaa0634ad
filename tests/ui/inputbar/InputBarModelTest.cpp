/*
 * Drives InputBarModel through its public calls and checks what it shows, what it hands to the
 * fake store and which signals it emits. Text goes in whole through setText() or character by
 * character through type(), and addTask() turns the line into a task. The fixture pins the time
 * zone, fixes the clock and uses a scheduler the test advances by hand, so days and toast delays
 * are exact. The services are shared by the bars a test makes, so settings and stored tasks carry
 * over from one bar to the next within it.
 */
#include "InputBarFakes.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "support/QtPrinters.h"
#include "support/TimeZonePin.h"
#include "testkit/platform/FakeClock.h"
#include "ui/inputbar/InputBarModel.h"
#include "ui/navigation/MacNavModel.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace mk::test {
namespace {

class InputBarModelTest : public ::testing::Test {
protected:
    // Members are constructed in order, so the zone is pinned before calendar exists and before
    // the clock's start is worked out through it.
    TimeZonePin zone{QStringLiteral("Europe/Berlin")};
    Calendar calendar;
    // 10:00 in Berlin on 5 March 2025 is 09:00 UTC, as winter time still applies. In the tests
    // below day(5) is therefore today and day(6) tomorrow.
    FakeClock clock{*calendar.date({.year = 2025, .month = 3, .day = 5, .hour = 10})};
    Settings settings;
    FakeInputBarStore store;
    ManualScheduler scheduler;
    MacNavModel nav;

    // The bar holds pointers to the fixture's members, so it must not outlive the test. Without a
    // project id it is an inbox bar.
    std::unique_ptr<InputBarModel> bar(std::optional<QString> projectId = std::nullopt,
                                       InputBarModel::OnTaskAdded onAdded = {})
    {
        return std::make_unique<InputBarModel>(InputBarModel::Services{&store, &settings, &clock, &scheduler, &nav},
                                               std::move(projectId), std::move(onAdded));
    }

    // Types one character at a time, as the field reports its changes.
    static void type(InputBarModel& m, const QString& text)
    {
        // Each step builds on the model's own text, so a change the model makes, such as a removed
        // tag, is carried into the next keystroke.
        for (QChar c : text)
            m.setText(m.text() + c);
    }
    // The count must not exceed the length of the text, because chopped(1) needs a character to
    // drop.
    static void backspace(InputBarModel& m, int count = 1)
    {
        for (int i = 0; i < count; ++i)
            m.setText(m.text().chopped(1));
    }
    static QStringList labels(const InputBarModel& m)
    {
        QStringList out;
        for (const NLChipInfo& c : m.visibleChips())
            out << c.label;
        return out;
    }
    // Returns a copy of the first visible chip with that label, or nullopt. Callers that
    // dereference the result rely on the chip being shown.
    static std::optional<NLChipInfo> chip(const InputBarModel& m, const QString& label)
    {
        for (const NLChipInfo& c : m.visibleChips())
            if (c.label == label)
                return c;
        return std::nullopt;
    }
    Timestamp day(int d) const { return *calendar.date({.year = 2025, .month = 3, .day = d}); }
};

TEST_F(InputBarModelTest, ParsesWhileTypingAndDismissalsLastUntilThePhraseIsEdited)
{
    auto m = bar();
    type(*m, QStringLiteral("Call mom tomorro"));
    EXPECT_TRUE(labels(*m).isEmpty());
    EXPECT_FALSE(m->hasNLContent());
    type(*m, QStringLiteral("w"));
    EXPECT_EQ(labels(*m), QStringList{QStringLiteral("Tomorrow")});
    EXPECT_TRUE(m->hasNLContent());

    m->dismissChip(*chip(*m, QStringLiteral("Tomorrow")));
    EXPECT_TRUE(labels(*m).isEmpty());
    EXPECT_FALSE(m->hasNLContent());
    EXPECT_EQ(m->parseResult()->title, QStringLiteral("Call mom tomorrow"));

    // An edit elsewhere keeps the dismissal.
    type(*m, QStringLiteral("!!"));
    EXPECT_EQ(labels(*m), QStringList{QStringLiteral("Medium")});
    backspace(*m, 2);
    EXPECT_TRUE(labels(*m).isEmpty());

    // Deleting into the word forgets it; the complete word counts again.
    backspace(*m);
    EXPECT_TRUE(m->dismissedKeywords().isEmpty());
    type(*m, QStringLiteral("w"));
    EXPECT_EQ(labels(*m), QStringList{QStringLiteral("Tomorrow")});
}

TEST_F(InputBarModelTest, AKeywordTypedPastAndThenDeletedIntoStaysLiteralUntilItIsGone)
{
    auto m = bar();
    // The space ends the keyword. Deleting it and the w leaves "tomorro", and from then on the
    // word counts as broken.
    type(*m, QStringLiteral("Call mom tomorrow "));
    backspace(*m, 2);
    EXPECT_TRUE(labels(*m).isEmpty());
    type(*m, QStringLiteral("w"));
    EXPECT_TRUE(labels(*m).isEmpty()) << "a broken keyword stays literal when retyped";
    backspace(*m, 2); // "tomorr": its beginning is gone, so it is forgotten
    type(*m, QStringLiteral("ow"));
    EXPECT_EQ(labels(*m), QStringList{QStringLiteral("Tomorrow")});
}

TEST_F(InputBarModelTest, TheImpliedTodayChipCannotBeDismissedSoItNeverHidesADayThatStillApplies)
{
    auto m = bar();
    // A time without a day implies today, so one phrase yields two chips. The clock stands at
    // 10:00, so 5 PM is still ahead. The implied chip has matched no text of its own and cannot be
    // dismissed.
    type(*m, QStringLiteral("Call mom at 5pm"));
    ASSERT_EQ(labels(*m), (QStringList{QStringLiteral("5 PM"), QStringLiteral("Today")}));
    const NLChipInfo today = *chip(*m, QStringLiteral("Today"));
    EXPECT_TRUE(today.matchedText.isEmpty());
    EXPECT_FALSE(InputBarModel::isDismissable(today));
    EXPECT_TRUE(InputBarModel::isDismissable(*chip(*m, QStringLiteral("5 PM"))));

    // Asking anyway must change nothing: both chips stay, the due date stays 5 March and no
    // dismissal is recorded.
    m->dismissChip(today);
    EXPECT_EQ(labels(*m), (QStringList{QStringLiteral("5 PM"), QStringLiteral("Today")}));
    EXPECT_EQ(m->parseResult()->dueDate, day(5));
    EXPECT_TRUE(m->dismissedKeywords().isEmpty());

    // Dismissing the time takes the implied day with it.
    m->dismissChip(*chip(*m, QStringLiteral("5 PM")));
    EXPECT_TRUE(labels(*m).isEmpty());
    EXPECT_EQ(m->parseResult()->dueDate, std::nullopt);
}

TEST_F(InputBarModelTest, WithSmartInputOffNothingIsParsedAndThePickerStaysClosed)
{
    settings.set(QStringLiteral("smartInputEnabled"), false);
    store.setProjects({QStringLiteral("Work")});
    auto m = bar();
    type(*m, QStringLiteral("Call mom tomorrow #wo"));
    EXPECT_FALSE(m->parseResult());
    EXPECT_TRUE(m->visibleChips().isEmpty());
    EXPECT_FALSE(m->hasNLContent());
    EXPECT_FALSE(m->showingProjectTagPicker());
}

TEST_F(InputBarModelTest, ThePickerListsMatchingProjectsAndOffersToCreateAnUnknownName)
{
    store.setProjects({QStringLiteral("Work"), QStringLiteral("Homework"), QStringLiteral("Home")});
    auto m = bar();
    const auto names = [&] {
        QStringList out;
        for (const Project& p : m->pickerProjects())
            out << p.name;
        return out;
    };

    type(*m, QStringLiteral("Email Ann #"));
    EXPECT_TRUE(m->showingProjectTagPicker());
    EXPECT_EQ(m->projectTagQuery(), QString());
    EXPECT_EQ(names().size(), 3);
    EXPECT_EQ(m->createPillName(), std::nullopt);

    type(*m, QStringLiteral("wo"));
    EXPECT_EQ(m->projectTagQuery(), QStringLiteral("wo"));
    // Matching ignores case and looks inside names: "wo" is in Work and Homework but not in Home.
    // No project is called exactly "wo", so that name is also offered for creation.
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Work"), QStringLiteral("Homework")}));
    EXPECT_EQ(m->createPillName(), QStringLiteral("wo"));

    type(*m, QStringLiteral("rk"));
    EXPECT_EQ(m->createPillName(), std::nullopt) << "'work' names 'Work' in another letter case";

    backspace(*m, 5);
    EXPECT_FALSE(m->showingProjectTagPicker());
    EXPECT_EQ(m->projectTagQuery(), QString());
}

TEST_F(InputBarModelTest, PickingAProjectChoosesItAndRemovesTheTagsFromTheText)
{
    store.setProjects({QStringLiteral("Work"), QStringLiteral("Summer Holiday")});
    auto m = bar();
    m->setText(QStringLiteral("Email  Ann #wo today"));
    m->selectProjectTag(store.projectList[0]);
    EXPECT_EQ(m->text(), QStringLiteral("Email Ann today"));
    EXPECT_FALSE(m->showingProjectTagPicker());
    EXPECT_EQ(m->selectedProjectId(), QStringLiteral("p-Work"));
    EXPECT_EQ(m->selectedProjectChip()->name, QStringLiteral("Work"));

    m->setText(QStringLiteral("Plan #\"Summer Holiday\" now"));
    // Quotes let a tag hold spaces, and the query is the text between them. As it names an
    // existing project, nothing is offered for creation.
    EXPECT_EQ(m->projectTagQuery(), QStringLiteral("Summer Holiday"));
    EXPECT_EQ(m->createPillName(), std::nullopt);
    m->selectProjectTag(store.projectList[1]);
    EXPECT_EQ(m->text(), QStringLiteral("Plan now"));

    // A chosen project that leaves the store shows no chip but stays chosen.
    store.setProjects({});
    EXPECT_EQ(m->selectedProjectChip(), std::nullopt);
    EXPECT_EQ(m->selectedProjectId(), QStringLiteral("p-Summer Holiday"));
}

TEST_F(InputBarModelTest, TheCreatePillMakesTheProjectAsTypedButNeverOneWithoutAName)
{
    store.setProjects({QStringLiteral("Work"), QStringLiteral("Home")});
    auto m = bar();
    m->setText(QStringLiteral("Email Ann #Garden"));
    ASSERT_EQ(m->createPillName(), QStringLiteral("Garden"));
    m->createAndSelectProjectTag(*m->createPillName());
    ASSERT_EQ(store.addedProjects.size(), 1);
    const Project& made = store.addedProjects[0];
    EXPECT_EQ(made.name, QStringLiteral("Garden"));
    EXPECT_EQ(made.icon, QStringLiteral("folder.fill"));
    EXPECT_EQ(made.color, std::nullopt);
    EXPECT_EQ(made.sortOrder, 2);
    EXPECT_EQ(made.defaultView, ProjectViewMode::list);
    EXPECT_EQ(made.kanbanColumns,
              (QStringList{QStringLiteral("todo"), QStringLiteral("inProgress"), QStringLiteral("done")}));
    // 36 is the length of a UUID written with its hyphens and without braces. The id is expected
    // in upper case.
    EXPECT_EQ(made.id.size(), 36);
    EXPECT_EQ(made.id, made.id.toUpper());
    EXPECT_EQ(made.createdAt, clock.now());
    EXPECT_EQ(m->selectedProjectId(), made.id);
    EXPECT_EQ(m->text(), QStringLiteral("Email Ann"));
    EXPECT_FALSE(m->showingProjectTagPicker());

    // A lone "#": the pick keeps the "#", and nothing can be created from it.
    m->setText(QStringLiteral("Call Bob #"));
    // The query after a lone hash is empty, and an empty name creates nothing, so the count of
    // added projects stays at 1.
    m->createAndSelectProjectTag(m->projectTagQuery());
    EXPECT_EQ(store.addedProjects.size(), 1);
    m->selectProjectTag(store.projectList[0]);
    EXPECT_EQ(m->text(), QStringLiteral("Call Bob #"));
    EXPECT_EQ(m->selectedProjectId(), QStringLiteral("p-Work"));
}

TEST(InputBarModelStrip, RemovesEveryTagAndTidiesSpaces)
{
    // Pairs of input and expected text. Tabs are treated like spaces, the ends are trimmed, and a
    // hash with no name after it is not a tag and stays.
    const std::pair<const char*, const char*> rows[] = {
        {"Email  Ann #wo today", "Email Ann today"},
        {"Plan #\"Summer Holiday\" now", "Plan now"},
        {"a #x b #y", "a b"},
        {"Call Bob #", "Call Bob #"},
        {"  #work\tdo it  ", "do it"},
    };
    for (const auto& [in, out] : rows)
        EXPECT_EQ(InputBarModel::stripProjectTag(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST_F(InputBarModelTest, AddingToTheInboxBuildsTheTaskClearsTheBarAndShowsTheToastFor2500ms)
{
    store.tasks = 7;
    auto m = bar();
    type(*m, QStringLiteral("Buy milk"));
    m->addTask();
    ASSERT_EQ(store.addedTasks.size(), 1);
    const MKTask& t = store.addedTasks[0];
    EXPECT_EQ(t.title, QStringLiteral("Buy milk"));
    EXPECT_EQ(t.projectId, std::nullopt);
    EXPECT_EQ(t.kanbanColumn, std::nullopt);
    EXPECT_EQ(t.dueDate, std::nullopt);
    // The store's count of 7 becomes the new task's order, which puts it after tasks numbered 0 to
    // 6.
    EXPECT_EQ(t.sortOrder, 7);
    EXPECT_EQ(t.createdAt, clock.now());
    EXPECT_EQ(t.id.size(), 36);
    EXPECT_FALSE(t.isCompleted);
    EXPECT_EQ(m->text(), QString());
    EXPECT_FALSE(m->parseResult() && m->parseResult()->hasNLContent());

    EXPECT_TRUE(m->inboxToastVisible());
    scheduler.advance(2499);
    EXPECT_TRUE(m->inboxToastVisible());
    scheduler.advance(1);
    EXPECT_FALSE(m->inboxToastVisible());
}

// A line is read in the zone of the moment it was begun: once the field is
// empty, however it got so, the next line reads the zone afresh, so
// "tomorrow" after a move across the world is the new place's tomorrow.
TEST_F(InputBarModelTest, EachNewLineReadsTheTimeZoneOfItsOwnMoment)
{
    enum class End { added, cleared, erased };
    for (const End end : {End::added, End::cleared, End::erased}) {
        SCOPED_TRACE(int(end));
        // The store outlives each round's bar, so the tasks of the round before are removed;
        // otherwise the emptiness check below could pass on an old one.
        store.addedTasks.clear();
        auto m = bar();
        type(*m, QStringLiteral("Call mum tomorrow"));
        ASSERT_EQ(m->parseResult()->dueDate, day(6));
        switch (end) {
        case End::added: m->addTask(); break;
        case End::cleared: m->clear(); break;
        case End::erased: backspace(*m, int(m->text().size())); break;
        }
        ASSERT_EQ(m->text(), QString());
        // 09:00 UTC is already 22:00 in Auckland.
        TimeZonePin moved(QStringLiteral("Pacific/Auckland"));
        // Built while Auckland is pinned, unlike the fixture's calendar. The pin lasts for the
        // rest of the round; the next one starts in Berlin again, as its first check needs.
        const Calendar there;
        type(*m, QStringLiteral("Call mum tomorrow"));
        // It is still 5 March in Auckland, so tomorrow is the 6th in both places, but that day
        // begins twelve hours earlier there. The two due dates can therefore be told apart.
        const Timestamp tomorrowThere = *there.date({.year = 2025, .month = 3, .day = 6});
        EXPECT_EQ(m->parseResult()->dueDate, tomorrowThere);
        m->addTask();
        ASSERT_FALSE(store.addedTasks.isEmpty());
        EXPECT_EQ(store.addedTasks.last().dueDate, tomorrowThere);
    }
}

// The store took the task, then the database could not keep it (a full or
// read-only disk): the toast goes and the line comes back to an empty field;
// what the user has typed since is never overwritten.
TEST_F(InputBarModelTest, ATaskTheDatabaseDidNotKeepComesBackToTheField)
{
    auto m = bar();
    type(*m, QStringLiteral("Buy milk tomorrow"));
    m->addTask();
    ASSERT_EQ(store.addedTasks.size(), 1);
    EXPECT_EQ(m->text(), QString());
    EXPECT_TRUE(m->inboxToastVisible() || store.addedTasks[0].dueDate);
    // Attached after the add, so it sees only the focus requests that follow the failed save.
    QSignalSpy focus(m.get(), &InputBarModel::focusRequested);
    emit store.taskNotStored(store.addedTasks[0].id);
    EXPECT_EQ(m->text(), QStringLiteral("Buy milk tomorrow"));
    EXPECT_FALSE(m->inboxToastVisible());
    ASSERT_FALSE(focus.isEmpty());
    EXPECT_TRUE(focus.last()[0].toBool());

    // Two lines typed back to back, both lost, while a third is being typed.
    m->setText(QString());
    type(*m, QStringLiteral("Call Ann"));
    m->addTask();
    type(*m, QStringLiteral("Pay rent"));
    m->addTask();
    type(*m, QStringLiteral("Water"));
    // "Buy milk" holds index 0, so index 1 is "Call Ann" and index 2 "Pay rent". The first is
    // reported lost while "Water" is in the field and is not put there; the second finds the field
    // empty and is.
    emit store.taskNotStored(store.addedTasks[1].id);
    EXPECT_EQ(m->text(), QStringLiteral("Water"));
    m->setText(QString());
    emit store.taskNotStored(store.addedTasks[2].id);
    EXPECT_EQ(m->text(), QStringLiteral("Pay rent"));
    // A task the bar never added, or one already taken back, changes nothing.
    m->setText(QString());
    emit store.taskNotStored(store.addedTasks[2].id);
    emit store.taskNotStored(QStringLiteral("someone-else"));
    EXPECT_EQ(m->text(), QString());
}

TEST_F(InputBarModelTest, ASecondInboxAddDoesNotExtendTheToast)
{
    auto m = bar();
    m->setText(QStringLiteral("one"));
    m->addTask();
    // The second add comes at 1000 ms, while the toast is up. The toast still hides at 2500 ms,
    // counted from the first add, and at 3500 ms, when a delay counted from the second would end,
    // it is hidden as before.
    scheduler.advance(1000);
    m->setText(QStringLiteral("two"));
    m->addTask();
    scheduler.advance(1500);
    EXPECT_FALSE(m->inboxToastVisible()) << "the first add's hide fires 2.5 s after it";
    scheduler.advance(1000);
    EXPECT_FALSE(m->inboxToastVisible());

    m->setText(QStringLiteral("three"));
    m->addTask();
    m->hideInboxToast();
    EXPECT_FALSE(m->inboxToastVisible());
}

TEST_F(InputBarModelTest, SmartInputDecidesWhetherPhrasesBecomeFields)
{
    struct Row {
        bool smart;
        const char* text;
        const char* title;
        bool hasDay;
        std::optional<TaskPriority> priority;
        bool toast;
    };
    // After the setting and the typed line come the expected title, whether there is a due date,
    // the priority and the toast. With smart input off the line is only trimmed, so inner spaces
    // survive; with it on they collapse to one. The rows with a due date expect no toast, though
    // the bar is an inbox bar.
    const Row rows[] = {
        {true, "Buy milk tomorrow !!", "Buy milk", true, TaskPriority::medium, false},
        {false, "Buy milk tomorrow !!", "Buy milk tomorrow !!", false, std::nullopt, true},
        {false, "  Call Bob   now ", "Call Bob   now", false, std::nullopt, true},
        {true, "Call Bob   now", "Call Bob now", false, std::nullopt, true},
        {true, "Water plants daily", "Water plants", true, std::nullopt, false},
    };
    for (const Row& row : rows) {
        settings.set(QStringLiteral("smartInputEnabled"), row.smart);
        store.addedTasks.clear();
        auto m = bar();
        m->setText(QString::fromUtf8(row.text));
        m->addTask();
        ASSERT_EQ(store.addedTasks.size(), 1) << row.text;
        const MKTask& t = store.addedTasks[0];
        EXPECT_EQ(t.title, QString::fromUtf8(row.title)) << row.text;
        EXPECT_EQ(t.dueDate.has_value(), row.hasDay) << row.text;
        EXPECT_EQ(t.priority, row.priority) << row.text;
        EXPECT_EQ(m->inboxToastVisible(), row.toast) << row.text;
    }
    // Smart input is still on, left so by the last row. A line of white space alone is not taken:
    // addTask() leaves it in the field, while canSend() answers true.
    auto m = bar();
    m->setText(QStringLiteral(" \t "));
    m->addTask();
    EXPECT_EQ(m->text(), QStringLiteral(" \t "));
    EXPECT_TRUE(m->canSend());
}

TEST_F(InputBarModelTest, ATagFindsItsProjectIgnoringCaseOrCreatesIt)
{
    // Both names equal the tag "#work" when case is ignored, and the first in the list wins.
    store.setProjects({QStringLiteral("Work"), QStringLiteral("WORK")});
    auto m = bar();
    m->setText(QStringLiteral("Report #work"));
    m->addTask();
    EXPECT_EQ(store.addedTasks.last().projectId, QStringLiteral("p-Work"));
    EXPECT_EQ(store.addedTasks.last().kanbanColumn, QStringLiteral("todo"));
    EXPECT_TRUE(store.addedProjects.isEmpty());
    EXPECT_FALSE(m->inboxToastVisible());

    m->setText(QStringLiteral("Report #\"Big Garden\""));
    m->addTask();
    ASSERT_EQ(store.addedProjects.size(), 1);
    EXPECT_EQ(store.addedProjects[0].name, QStringLiteral("Big Garden"));
    EXPECT_EQ(store.addedProjects[0].sortOrder, 2);
    EXPECT_EQ(store.addedTasks.last().projectId, store.addedProjects[0].id);
    EXPECT_EQ(store.addedTasks.last().title, QStringLiteral("Report"));

    // A chosen project wins over a typed tag, and nothing is created.
    m->setSelectedProjectId(QStringLiteral("p-WORK"));
    m->setText(QStringLiteral("Report #Garden"));
    m->addTask();
    EXPECT_EQ(store.addedTasks.last().projectId, QStringLiteral("p-WORK"));
    EXPECT_EQ(store.addedProjects.size(), 1);
    EXPECT_EQ(m->selectedProjectId(), std::nullopt);
}

TEST_F(InputBarModelTest, ALoneHashNamesNoProjectWhenAdding)
{
    auto m = bar();
    // With no name after it the hash is plain text: it stays in the title and the task goes to the
    // inbox.
    m->setText(QStringLiteral("Call Bob #"));
    m->addTask();
    ASSERT_EQ(store.addedTasks.size(), 1);
    EXPECT_TRUE(store.addedProjects.isEmpty());
    EXPECT_EQ(store.addedTasks[0].projectId, std::nullopt);
    EXPECT_EQ(store.addedTasks[0].title, QStringLiteral("Call Bob #"));
}

TEST_F(InputBarModelTest, AProjectBarFilesIntoItsProjectWithoutAToast)
{
    auto m = bar(QStringLiteral("p-Home"));
    m->setText(QStringLiteral("Buy milk"));
    m->addTask();
    EXPECT_EQ(store.addedTasks.last().projectId, QStringLiteral("p-Home"));
    EXPECT_EQ(store.addedTasks.last().kanbanColumn, QStringLiteral("todo"));
    EXPECT_FALSE(m->inboxToastVisible());
    EXPECT_EQ(m->selectedProjectChip(), std::nullopt);
}

TEST_F(InputBarModelTest, ARefusedAddKeepsEverythingAndFocusesTheField)
{
    store.setProjects({QStringLiteral("Team")});
    store.rights[QStringLiteral("p-Team")] = SharingPermissions::viewOnly();
    store.acceptTasks = false;
    auto m = bar();
    QSignalSpy focus(m.get(), &InputBarModel::focusRequested);
    m->setText(QStringLiteral("Report #team !!"));
    m->addTask();
    EXPECT_EQ(m->text(), QStringLiteral("Report #team !!"));
    EXPECT_EQ(m->selectedProjectId(), QStringLiteral("p-Team"));
    EXPECT_EQ(labels(*m).size(), 2);
    EXPECT_FALSE(m->inboxToastVisible());
    ASSERT_EQ(focus.size(), 1);
    EXPECT_TRUE(focus[0][0].toBool());
    EXPECT_TRUE(m->isInputFocused());
}

TEST_F(InputBarModelTest, TheBarShowsOnlyWhereTheUserMayAdd)
{
    store.setProjects({QStringLiteral("Team")});
    store.rights[QStringLiteral("p-Team")] = SharingPermissions::viewOnly();
    EXPECT_FALSE(bar(QStringLiteral("p-Team"))->canAddToCurrentProject());
    // A stored nullopt differs from no entry in the fake: permissions() returns nullopt here and
    // not all rights, and that alone is enough to keep the user from adding.
    store.rights[QStringLiteral("p-Team")] = std::nullopt;
    EXPECT_FALSE(bar(QStringLiteral("p-Team"))->canAddToCurrentProject());
    EXPECT_TRUE(bar(QStringLiteral("p-Gone"))->canAddToCurrentProject());
    EXPECT_TRUE(bar()->canAddToCurrentProject());
    store.rights.clear();
    EXPECT_TRUE(bar(QStringLiteral("p-Team"))->canAddToCurrentProject());
}

TEST_F(InputBarModelTest, AHostThatToldTheUserSuppressesTheToast)
{
    QList<MKTask> seen;
    bool answer = true;
    // The callback receives the added task, and its result decides about the toast: true means the
    // host has told the user, false leaves that to the bar. answer is captured by reference, so
    // the test can change it between adds.
    auto m = bar(std::nullopt, [&](const MKTask& t) {
        seen.append(t);
        return answer;
    });
    m->setText(QStringLiteral("Buy milk"));
    m->addTask();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0], store.addedTasks[0]);
    EXPECT_FALSE(m->inboxToastVisible());
    answer = false;
    m->setText(QStringLiteral("Buy bread"));
    m->addTask();
    EXPECT_TRUE(m->inboxToastVisible());

    settings.set(QStringLiteral("showInboxToast"), false);
    // Lets the toast for "Buy bread" run out first, so a visible toast afterwards could only come
    // from "Buy eggs".
    scheduler.advance(2500);
    m->setText(QStringLiteral("Buy eggs"));
    m->addTask();
    EXPECT_FALSE(m->inboxToastVisible());
}

TEST_F(InputBarModelTest, ClearingForgetsEverythingAndDropsTheFocus)
{
    store.setProjects({QStringLiteral("Work")});
    auto m = bar();
    m->setInputFocused(true);
    type(*m, QStringLiteral("Call tomorrow #wo"));
    m->selectProjectTag(store.projectList[0]);
    m->dismissChip(*chip(*m, QStringLiteral("Tomorrow")));
    // Attached after the setup, so the one signal counted is the request from clear() to drop the
    // focus, sent with false.
    QSignalSpy focus(m.get(), &InputBarModel::focusRequested);
    m->clear();
    EXPECT_EQ(m->text(), QString());
    EXPECT_EQ(m->selectedProjectId(), std::nullopt);
    EXPECT_TRUE(m->dismissedKeywords().isEmpty());
    EXPECT_TRUE(m->keywordTracker().committed.isEmpty());
    EXPECT_FALSE(m->isInputFocused());
    ASSERT_EQ(focus.size(), 1);
    EXPECT_FALSE(focus[0][0].toBool());
}

TEST_F(InputBarModelTest, TheNewTaskCommandAndTheStoredFlagFocusTheField)
{
    auto m = bar();
    QSignalSpy focus(m.get(), &InputBarModel::focusRequested);
    nav.setSelection(MacSidebarItem::stats);
    // The bar takes the request at once and resets the pending flag, but its focus signal waits
    // for the event loop and so arrives only after processEvents().
    nav.requestNewTask();
    EXPECT_FALSE(nav.pendingNewTask());
    EXPECT_EQ(focus.size(), 0) << "the focus follows on the next turn";
    QCoreApplication::processEvents();
    EXPECT_EQ(focus.size(), 1);

    // A project's bar leaves the request for the Today screen.
    auto project = bar(QStringLiteral("p-1"));
    QSignalSpy projectFocus(project.get(), &InputBarModel::focusRequested);
    // The inbox bar is destroyed first, since it would otherwise take the request and hide whether
    // the project's bar leaves it alone.
    m.reset();
    nav.requestNewTask();
    QCoreApplication::processEvents();
    EXPECT_TRUE(nav.pendingNewTask());
    EXPECT_EQ(projectFocus.size(), 0);

    // A request raised before the bar came on screen is taken when it does.
    project.reset();
    auto later = bar();
    QSignalSpy laterFocus(later.get(), &InputBarModel::focusRequested);
    settings.set(QStringLiteral("widgetAddTaskRequested"), true);
    later->appeared();
    QCoreApplication::processEvents();
    EXPECT_FALSE(nav.pendingNewTask());
    // The fallback passed is true, so a false result means that the flag was written back and is
    // not merely absent.
    EXPECT_FALSE(settings.boolValue(QStringLiteral("widgetAddTaskRequested"), true));
    // The navigation request still pending from above and the stored flag are separate requests.
    // Both are reset, and the count reaches two.
    EXPECT_EQ(laterFocus.size(), 2);

    // With the bar on screen the flag is acted on as soon as it is set, without a turn of the
    // event loop, and is reset again.
    settings.set(QStringLiteral("widgetAddTaskRequested"), true);
    EXPECT_EQ(laterFocus.size(), 3);
    EXPECT_FALSE(settings.boolValue(QStringLiteral("widgetAddTaskRequested"), true));
}

} // namespace
} // namespace mk::test
