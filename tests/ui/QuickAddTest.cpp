/*
 * Tests quick add from the model up to the panel and the tray, with a fake store that records what
 * it is given and answers as the test decides. Text set on the model is parsed on adding, turned
 * into a task and perhaps a new project, and handed to the store; the store's answer decides
 * whether the text is cleared and an event tracked. The panel and tray tests drive the same model
 * through widgets. Time zone and clock are fixed, so words such as "tomorrow" give known dates.
 */
#include "ui/components/LengthLimit.h"
#include "ui/shell/QuickAddModel.h"
#include "ui/shell/QuickAddPanel.h"
#include "ui/shell/QuickAddStore.h"
#include "ui/shell/QuickAddTray.h"

#include "platform/Clock.h"
#include "platform/Settings.h"
#include "platform/Uuid.h"

#include "support/AccessibleTree.h"
#include "support/TestTime.h"
#include "support/TimeZonePin.h"
#include "support/UiDriver.h"
#include "testkit/platform/FakeClock.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

namespace mk::test {
namespace {

// The store's answers are what these tests control: the real store cannot
// accept a task yet and always needs a signed-in user tree.
class FakeQuickAddStore final : public QuickAddStore {
public:
    QList<MKTask> tasks() const override { return own; }
    // Own tasks come first, then shared ones; the two lists are kept apart so a test can tell
    // which of them a count was taken from.
    QList<MKTask> allTasksIncludingShared() const override { return own + shared; }
    QList<Project> projects() const override { return projectList; }
    void addProject(const Project& project) override { addedProjects.append(project); }
    // The task is recorded before the answer is given, so addedTasks also holds refused ones. Its
    // size shows attempts, not successes.
    bool addTask(const MKTask& task, bool skipStatsIncrement) override
    {
        addedTasks.append(task);
        skipFlags.append(skipStatsIncrement);
        return accept;
    }

    QList<MKTask> own;
    QList<MKTask> shared;
    QList<Project> projectList;
    QList<Project> addedProjects;
    QList<MKTask> addedTasks;
    QList<bool> skipFlags;
    bool accept = true;
};

// Sets only the id and name; all other fields keep the type's defaults.
Project project(const QString& id, const QString& name)
{
    Project p;
    p.id = id;
    p.name = name;
    return p;
}

// The id doubles as the title. Without a due date the task is undated.
MKTask dueTask(const QString& id, std::optional<Timestamp> due, bool completed = false)
{
    MKTask t;
    t.id = id;
    t.title = id;
    t.dueDate = due;
    t.isCompleted = completed;
    return t;
}

class QuickAddTest : public ::testing::Test {
protected:
    // Built on first use, so a test can change settings and store before the model exists. Later
    // calls return the same model with the state it has gathered.
    QuickAddModel& model()
    {
        if (!m_model)
            m_model = std::make_unique<QuickAddModel>(store, settings, clock,
                                                      [this](const QString& e, const QVariantMap& p) {
                                                          events.append({e, p});
                                                      });
        return *m_model;
    }

    // Returns the task the store received last. A failed add is reported but does not stop the
    // test, so an empty store yields a default task instead of a call to last() on an empty list.
    MKTask addOne(const QString& text)
    {
        model().setText(text);
        EXPECT_TRUE(model().addTask()) << text.toStdString();
        return store.addedTasks.isEmpty() ? MKTask{} : store.addedTasks.last();
    }

    // Declared first, so the zone is pinned before the other members are built and released after
    // they are gone.
    TimeZonePin zone{QStringLiteral("UTC")};
    FakeQuickAddStore store;
    Settings settings; // in memory
    // The tests' "now" is 10:00 on 5 March 2025, so "today" is 5 March and "tomorrow" 6 March.
    FakeClock clock{utc(2025, 3, 5, 10, 0)};
    QList<std::pair<QString, QVariantMap>> events;

private:
    // Declared last, so it is destroyed before the store, settings and clock it was built with.
    std::unique_ptr<QuickAddModel> m_model;
};

TEST_F(QuickAddTest, SmartInputOffTakesTheWholeLineAsTitle)
{
    // Set before the first call to model(), which is when the model is built. With parsing off,
    // only the blanks and the line break at the ends are removed.
    settings.set(QuickAddModel::kSmartInputEnabledKey, false);
    const MKTask t = addOne(QStringLiteral("  buy milk tomorrow !! #Groceries \n"));
    EXPECT_EQ(t.title, "buy milk tomorrow !! #Groceries");
    EXPECT_FALSE(t.dueDate);
    EXPECT_FALSE(t.priority);
    EXPECT_FALSE(t.projectId);
    EXPECT_FALSE(t.kanbanColumn);
    EXPECT_TRUE(store.addedProjects.isEmpty());
}

TEST_F(QuickAddTest, SmartInputOnFillsTheParsedFieldsAndEveryOtherField)
{
    store.own = {dueTask("a", std::nullopt), dueTask("b", std::nullopt)};
    store.shared = {dueTask("s", std::nullopt)};
    const MKTask t = addOne(QStringLiteral("buy milk tomorrow at 5pm !!"));
    EXPECT_EQ(t.title, "buy milk");
    // The due date is midnight of 6 March; the time of day is kept apart as the text "17:00".
    EXPECT_EQ(t.dueDate, utc(2025, 3, 6));
    EXPECT_EQ(t.dueTime, "17:00");
    EXPECT_EQ(t.priority, TaskPriority::medium);
    EXPECT_FALSE(t.projectId);
    EXPECT_FALSE(t.kanbanColumn);
    EXPECT_TRUE(Uuid::isValid(t.id));
    EXPECT_EQ(t.id, t.id.toUpper());
    EXPECT_EQ(t.createdAt, clock.now());
    EXPECT_EQ(t.updatedAt, clock.now());
    // Own tasks only: shared ones do not count towards the sort order.
    EXPECT_EQ(t.sortOrder, 2);
    EXPECT_FALSE(t.isCompleted);
    EXPECT_FALSE(t.notes || t.subtasks || t.createdBy || t.assigneeIds || t.reminderMinutes || t.deletedAt);
    EXPECT_EQ(store.skipFlags, QList<bool>{false});
}

TEST_F(QuickAddTest, ProjectTagsPickTheFirstMatchIgnoringCaseOrCreateTheProject)
{
    // A case either names the existing project the tag must find or, with expectedProject empty,
    // the name of the project that must be created.
    struct Case {
        const char* text;
        QList<Project> projects;
        std::optional<QString> expectedProject; // nothing: a new one
        const char* newName;
    };
    const QList<Case> cases{
        {"milk #groceries", {project("P1", "Groceries")}, QStringLiteral("P1"), nullptr},
        {"milk #GROCERIES", {project("P1", "groceries"), project("P2", "Groceries")}, QStringLiteral("P1"), nullptr},
        {"milk #Errands", {project("P1", "Groceries")}, std::nullopt, "Errands"},
    };
    for (const Case& c : cases) {
        // The same model serves every case, so it has to read the store's projects anew on each
        // add.
        store.projectList = c.projects;
        // Additions pile up in the fake, and the size checks below count only this case's.
        store.addedProjects.clear();
        const MKTask t = addOne(QString::fromUtf8(c.text));
        SCOPED_TRACE(c.text);
        EXPECT_EQ(t.title, "milk");
        EXPECT_EQ(t.kanbanColumn, "todo");
        if (c.expectedProject) {
            EXPECT_EQ(t.projectId, c.expectedProject);
            EXPECT_TRUE(store.addedProjects.isEmpty());
            continue;
        }
        ASSERT_EQ(store.addedProjects.size(), 1);
        const Project& p = store.addedProjects[0];
        // The task must point at the project created for it in the same add.
        EXPECT_EQ(t.projectId, p.id);
        EXPECT_TRUE(Uuid::isValid(p.id));
        EXPECT_EQ(p.name, QString::fromUtf8(c.newName));
        EXPECT_EQ(p.icon, "folder.fill");
        EXPECT_FALSE(p.color);
        // A new project goes after the existing ones: with one project already there, its sort
        // order is 1.
        EXPECT_EQ(p.sortOrder, c.projects.size());
        EXPECT_EQ(p.defaultView, ProjectViewMode::list);
        EXPECT_EQ(p.kanbanColumns, (QStringList{"todo", "inProgress", "done"}));
        EXPECT_FALSE(p.ownerId);
        EXPECT_FALSE(p.isShared || p.hideFromToday || p.hideFromInbox || p.isDeleted);
    }
}

TEST_F(QuickAddTest, ALoneHashCreatesNoProject)
{
    store.projectList = {project("P1", "Groceries")};
    const MKTask t = addOne(QStringLiteral("call mum #"));
    EXPECT_FALSE(t.projectId);
    EXPECT_FALSE(t.kanbanColumn);
    EXPECT_TRUE(store.addedProjects.isEmpty());
    // Only the start is compared, so the test leaves open whether the lone "#" stays in the title.
    EXPECT_TRUE(t.title.startsWith("call mum"));
}

TEST_F(QuickAddTest, AnAcceptedAddClearsConfirmsAndTracksARefusedOneKeepsEverything)
{
    model().setText(QStringLiteral("buy milk"));
    // The refusal comes first and on the same text, so the accepted add that follows also shows
    // that a retry works without typing again.
    store.accept = false;
    EXPECT_FALSE(model().addTask());
    EXPECT_EQ(model().text(), "buy milk");
    EXPECT_FALSE(model().justAdded());
    EXPECT_TRUE(events.isEmpty());

    store.accept = true;
    EXPECT_TRUE(model().addTask());
    EXPECT_EQ(model().text(), "");
    EXPECT_TRUE(model().justAdded());
    EXPECT_EQ(model().statusText(), QStringLiteral("Added \u2713"));
    // One event after two attempts: the refused add tracked nothing.
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].first, "task_added");
    EXPECT_EQ(events[0].second, (QVariantMap{{"source", "menu_bar"}}));
}

TEST_F(QuickAddTest, BlankTextDoesNothing)
{
    for (const QString& text : {QString(), QStringLiteral("   "), QStringLiteral("\n\t ")}) {
        model().setText(text);
        EXPECT_FALSE(model().canAdd());
        EXPECT_FALSE(model().addTask());
    }
    // The fake records refused tasks too, so an empty list shows that blank text never reached the
    // store.
    EXPECT_TRUE(store.addedTasks.isEmpty());
}

TEST_F(QuickAddTest, CountsOpenTasksDueTodayAcrossOwnAndSharedTasks)
{
    store.own = {
        dueTask("today", utc(2025, 3, 5)),      dueTask("todayLate", utc(2025, 3, 5, 23, 59)),
        dueTask("done", utc(2025, 3, 5), true), dueTask("yesterday", utc(2025, 3, 4)),
        dueTask("tomorrow", utc(2025, 3, 6)),   dueTask("undated", std::nullopt),
    };
    store.shared = {dueTask("sharedToday", utc(2025, 3, 5, 8))};
    // "today", "todayLate" and "sharedToday" make 3. The completed task is left out, and so are
    // the overdue one from yesterday, tomorrow's and the undated one.
    EXPECT_EQ(model().todayOpenCount(), 3);
    EXPECT_EQ(model().statusText(), "3 due today");
    store.own.clear();
    store.shared.clear();
    // The lists were emptied without telling the model, so the status text must be worked out from
    // the store when it is asked for.
    EXPECT_EQ(model().statusText(), "0 due today");
}

TEST_F(QuickAddTest, PanelShowsThePromptUntilSignedIn)
{
    QuickAddPanel panel(model());
    panel.show();
    UiDriver ui(&panel);
    EXPECT_EQ(panel.width(), 300);
    EXPECT_TRUE(ui.require<QWidget>("quickAdd_openApp")->isVisible());
    EXPECT_EQ(ui.require<QLabel>("quickAdd_prompt")->text(), "Open the app to sign in and start adding tasks.");
    EXPECT_FALSE(ui.require<QWidget>("quickAdd_field")->isVisible());
    EXPECT_FALSE(ui.require<QWidget>("quickAdd_add")->isVisible());
    EXPECT_TRUE(heardInWords(&panel)) << "signed out";

    int opens = 0;
    // Both ways of opening the app, the button on the signed-out prompt and the one on the
    // signed-in form, are counted through this one signal.
    QObject::connect(&model(), &QuickAddModel::openMainWindowRequested, [&] { ++opens; });
    ui.click("quickAdd_openApp");
    EXPECT_EQ(opens, 1);

    // The panel is already open, so it must swap the prompt for the form by itself when the model
    // changes.
    model().setSignedIn(true);
    UiDriver::settle();
    EXPECT_FALSE(ui.require<QWidget>("quickAdd_openApp")->isVisible());
    EXPECT_TRUE(ui.require<QWidget>("quickAdd_field")->isVisible());
    EXPECT_EQ(ui.require<QLineEdit>("quickAdd_field")->placeholderText(), QStringLiteral("Add a task\u2026"));
    EXPECT_TRUE(heardInWords(&panel)) << "signed in";
    ui.click("quickAdd_open");
    EXPECT_EQ(opens, 2);
}

TEST_F(QuickAddTest, PanelAddsOnReturnAndEnablesAddOnlyForText)
{
    model().setSignedIn(true);
    QuickAddPanel panel(model());
    panel.show();
    UiDriver ui(&panel);
    auto* add = ui.require<QPushButton>("quickAdd_add");
    EXPECT_FALSE(add->isEnabled());
    EXPECT_EQ(ui.require<QLabel>("quickAdd_status")->text(), "0 due today");

    // Blanks alone are not text to add, so the button stays disabled.
    ui.type("quickAdd_field", "  ");
    EXPECT_FALSE(add->isEnabled());
    ui.type("quickAdd_field", "walk the dog");
    EXPECT_TRUE(add->isEnabled());
    ui.press("quickAdd_field", Qt::Key_Return);

    ASSERT_EQ(store.addedTasks.size(), 1);
    EXPECT_EQ(store.addedTasks[0].title, "walk the dog");
    EXPECT_EQ(ui.require<QLineEdit>("quickAdd_field")->text(), "");
    // The accepted add cleared the field, which must disable the button again.
    EXPECT_FALSE(add->isEnabled());
    EXPECT_EQ(ui.require<QLabel>("quickAdd_status")->text(), QStringLiteral("Added \u2713"));
}

TEST_F(QuickAddTest, TrayMenuOffersQuickAddOpenAndQuit)
{
    int opens = 0;
    QuickAddTray tray(model(), [&] { ++opens; });
    QStringList titles;
    // Separators are skipped, so only the commands and their order are fixed here, not their
    // grouping.
    for (QAction* a : tray.menu()->actions())
        if (!a->isSeparator())
            titles << a->text();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Quick Add\u2026"), "Open Marrowick", "Quit"}));

    // Triggering the actions directly needs no system tray, and the menu need not be open.
    tray.menu()->findChild<QAction*>("tray_open")->trigger();
    EXPECT_EQ(opens, 1);
    tray.menu()->findChild<QAction*>("tray_quickAdd")->trigger();
    EXPECT_TRUE(tray.panel()->isVisible());
    EXPECT_EQ(tray.panel()->width(), 300);
}

// A title pasted or typed past the most a title keeps is never cut without a
// word: the field says the limit at once, by the field, and keeps the part
// that fits; input within the limit says nothing.
TEST_F(QuickAddTest, ATitlePastTheLimitIsToldNotCutSilently)
{
    model().setSignedIn(true);
    QuickAddPanel panel(model());
    panel.show();
    // The panel must be active before the field can take focus and paste.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    UiDriver ui(&panel);
    auto* field = ui.require<QLineEdit>("quickAdd_field");
    // How many characters are pasted and whether the field must then state the limit.
    struct Case {
        const char* name;
        qsizetype pasted;
        bool told;
    };
    const Case cases[] = {
        {"a megabyte pasted", 1024 * 1024, true},
        {"one character over", lengthLimit::kTitleCharacters + 1, true},
        {"exactly the limit", lengthLimit::kTitleCharacters, false},
        {"a short title", 12, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field->clear();
        // The property keeps the last sentence said. Without this reset, the case at exactly the
        // limit would still read the sentence from the case one character over.
        field->setProperty("lengthLimitSaid", QVariant());
        QGuiApplication::clipboard()->setText(QString(c.pasted, QLatin1Char('a')));
        field->setFocus();
        field->paste();
        // One character over the limit leaves exactly the limit in the field; 12 characters stay
        // 12.
        EXPECT_EQ(field->text().size(), std::min<qsizetype>(c.pasted, lengthLimit::kTitleCharacters));
        const QString said = field->property("lengthLimitSaid").toString();
        if (c.told) {
            EXPECT_EQ(said, lengthLimit::sentence("A task title", lengthLimit::kTitleCharacters));
            // The number must appear as the user's locale writes it, with its own digit grouping.
            EXPECT_TRUE(said.contains(QLocale().toString(lengthLimit::kTitleCharacters))) << said.toStdString();
            // The tooltip is checked only where a sentence is due, since one from an earlier case
            // may still be showing.
            EXPECT_EQ(QToolTip::text(), said);
        } else {
            EXPECT_TRUE(said.isEmpty()) << said.toStdString();
        }
    }
}

} // namespace
} // namespace mk::test
