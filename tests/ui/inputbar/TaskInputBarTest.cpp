/*
 * Drives the task input bar with simulated clicks and keys, then checks both what its widgets show
 * and what its model and store hold. The widget tests share a fixture that puts a fresh bar over a
 * fake store in an active window. The store tests stack a bar on an adapter over a signed-in
 * user's store and look at the tasks and projects that arrive there. Input is followed by a settle
 * or a bounded wait before the checks, since focus changes, parsing and saving can finish after
 * the event that began them. Helpers read chips and pills back in row order, and event filters
 * count paints and restyles.
 */
#include "InputBarFakes.h"
#include "platform/Settings.h"
#include "store/WriteTest.h"
#include "support/AccessibleTree.h"
#include "support/UiDriver.h"
#include "ui/components/NLChip.h"
#include "ui/inputbar/FieldBox.h"
#include "ui/inputbar/TaskInputBar.h"
#include "ui/navigation/MacNavModel.h"
#include "ui/theme/HexColor.h"
#include "ui/theme/InputBarColors.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <gtest/gtest.h>

namespace mk::test {
namespace {

// The widgets of a kind the user can see, in the order their row shows them.
template <typename W>
QList<W*> shown(QWidget* root, const QString& name)
{
    // isHidden() is true only for a widget that is hidden itself, so one inside a hidden parent
    // still passes here. Callers that care about the parents need a further check, as chipsOf()
    // makes.
    QList<W*> out;
    for (W* w : root->findChildren<W*>(name))
        if (!w->isHidden())
            out.append(w);
    // findChildren() follows the object tree, not the screen, so the order has to come from the
    // layout. With two or more matches each needs a parent that has a layout. Matches from
    // different rows are compared by their index alone, so the order means something only within
    // one row.
    std::sort(out.begin(), out.end(), [](W* a, W* b) {
        return a->parentWidget()->layout()->indexOf(a) < b->parentWidget()->layout()->indexOf(b);
    });
    return out;
}

// isVisibleTo(root) also drops chips whose row is hidden while the chips themselves are not, and
// it does not require the window to be on screen.
QList<NLChip*> chipsOf(QWidget* root)
{
    QList<NLChip*> out;
    for (NLChip* c : shown<NLChip>(root, QString(NLChip::kIdentifier)))
        if (c->isVisibleTo(root))
            out.append(c);
    return out;
}

// The default name finds the pills of existing projects; the pill that offers to create one has
// its own name, inputBarCreatePill, so the two kinds are never mixed in a result.
QList<QToolButton*> pillsOf(QWidget* root, const QString& name = QStringLiteral("inputBarProjectPill"))
{
    return shown<QToolButton>(root, name);
}

// Reads the label from each chip's data, in row order. It does not prove what the chip draws;
// text() and shownLabel() are checked for that where it matters.
QStringList labelsOf(QWidget* root)
{
    QStringList out;
    for (NLChip* c : chipsOf(root))
        out << c->chip().label;
    return out;
}

// Counts the events of one type an object is sent.
class EventCounter : public QObject {
public:
    // The count is held by reference, so the variable must outlive the counter: declare it first.
    // One counter may be installed on several objects and then adds up their events.
    EventCounter(QEvent::Type type, int& count) : m_type(type), m_count(count) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == m_type)
            ++m_count;
        // False passes the event on, so watching a widget does not change how it behaves.
        return false;
    }

private:
    QEvent::Type m_type;
    int& m_count;
};

// Shows a widget as a window and waits until it is the active one, so focus
// moves as it does for a user.
void showActive(QWidget& w)
{
    // A window that does not become active is reported here but does not end the test, so later
    // focus checks may fail as a consequence.
    w.show();
    w.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
}

// The order of the members matters. They are destroyed in reverse, so the window, and with it the
// bar it owns, goes before the store, settings, scheduler and navigation model the bar was given
// pointers to.
class TaskInputBarWidgetTest : public ::testing::Test {
protected:
    // The bar in a window of its own, shown and active, as a user meets it:
    // focus moves only inside an active window.
    TaskInputBar& showBar(std::optional<QString> projectId = std::nullopt)
    {
        // A second call in one test destroys the previous window and its bar, so pointers to the
        // old field, chips or pills must not be used afterwards. The store, settings and
        // navigation model carry over, with whatever the test has put in them.
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        // The rest of the screen, where the keyboard starts.
        auto* elsewhere = new QLineEdit(window.get());
        layout->addWidget(elsewhere);
        layout->addStretch();
        // The window is the bar's parent and deletes it; the bar member is only a way to reach it.
        // The third place in the braces is the clock, left null here and filled by the store
        // tests, which in turn pass null for the scheduler and the navigation model.
        bar = new TaskInputBar({&store, &settings, nullptr, &scheduler, &nav}, std::move(projectId), {}, window.get());
        layout->addWidget(bar);
        window->resize(640, 320);
        elsewhere->setFocus();
        showActive(*window);
        // Tests start from a field without focus, so the wait ends only once the other line edit
        // really has the keyboard.
        EXPECT_TRUE(QTest::qWaitFor([&] { return elsewhere->hasFocus(); }, 2000));
        return *bar;
    }

    // Clicks into the field and types, as a user does.
    void typeIntoField(const QString& text)
    {
        // An empty text just moves the focus into the field. The click may also move the cursor,
        // so this suits an empty field; to add to existing text, callers send keys to the field
        // directly.
        QTest::mouseClick(bar->field(), Qt::LeftButton);
        // A fatal failure in a helper returns from the helper only, and the calling test runs on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar->field()->hasFocus(); }, 2000));
        QTest::keyClicks(bar->field(), text);
        UiDriver::settle();
    }

    // The button is recognised by its place: it is the first tool button whose direct parent is
    // also the field's. Putting another tool button beside the field, or wrapping this one in a
    // container, would break the lookup. Null means none was found.
    QToolButton* clearButton() const
    {
        for (QToolButton* b : bar->findChildren<QToolButton*>())
            if (b->parentWidget() == bar->field()->parentWidget())
                return b;
        return nullptr;
    }

    // As the first member it is built before the others and destroyed after them, so it covers
    // their whole life.
    TimeZonePin zone{QStringLiteral("Europe/Berlin")};
    Settings settings;
    FakeInputBarStore store;
    ManualScheduler scheduler;
    MacNavModel nav;
    std::unique_ptr<QWidget> window;
    TaskInputBar* bar = nullptr;
};

// The field is outlined whenever it has the keyboard, whether it came by a
// click or by Tab, and with or without chips; leaving it drops the outline.
TEST_F(TaskInputBarWidgetTest, TheFieldIsOutlinedWheneverItHasFocus)
{
    showBar();
    auto* box = bar->findChild<FieldBox*>();
    ASSERT_NE(box, nullptr);
    // Holds because showBar() leaves the focus in the other line edit.
    EXPECT_FALSE(box->hasOutline());
    QTest::mouseClick(bar->field(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->field()->hasFocus(); }, 2000));
    EXPECT_TRUE(box->hasOutline()) << "focused by a click, nothing typed";
    QTest::keyClicks(bar->field(), QStringLiteral("buy milk"));
    UiDriver::settle();
    EXPECT_TRUE(box->hasOutline()) << "plain text, no chips";
    QTest::keyClick(bar->field(), Qt::Key_Backtab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->field()->hasFocus(); }, 2000));
    EXPECT_FALSE(box->hasOutline()) << "left by the keyboard";
    // findChild() looks at direct children before it goes deeper, so this is the line edit
    // showBar() added and not the bar's own field.
    QWidget* elsewhere = window->findChild<QLineEdit*>();
    elsewhere->setFocus(Qt::TabFocusReason);
    // Each Tab goes to whichever widget has the focus by then. The limit of eight lets a broken
    // tab order fail at the assertion below instead of looping forever.
    for (int i = 0; i < 8 && !bar->field()->hasFocus(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(bar->field()->hasFocus());
    EXPECT_TRUE(box->hasOutline()) << "reached by Tab";
}

TEST_F(TaskInputBarWidgetTest, TypingShowsChipsThatAClickDismisses)
{
    showBar();
    typeIntoField(QStringLiteral("Call mom at 5pm tomorrow !!"));
    // The row has an order of its own: priority, time, day. In the text the two exclamation marks
    // come last, yet Medium is the first chip.
    EXPECT_EQ(labelsOf(bar),
              (QStringList{QStringLiteral("Medium"), QStringLiteral("5 PM"), QStringLiteral("Tomorrow")}));
    QStringList heard;
    for (NLChip* c : chipsOf(bar)) {
        EXPECT_EQ(c->objectName(), QStringLiteral("component_chip_nlKeyword"));
        heard << spokenName(c);
        EXPECT_TRUE(c->isDismissable());
    }
    // Each chip is heard by its label, never by the identifier they share.
    EXPECT_EQ(heard, labelsOf(bar));
}

// The press moves focus out of the field, whose focus change refreshes the
// bar while the press is still on its way to the chip.
TEST_F(TaskInputBarWidgetTest, AClickAnywhereOnAChipDismissesItWhileTheFieldHasFocus)
{
    // The points are functions of the chip because its width depends on its label: the cross is
    // found 14 pixels from the right edge, whatever the width. The three cases show that the whole
    // chip takes the click, not just the cross.
    struct Case {
        const char* where;
        std::function<QPoint(const NLChip*)> point;
    } const cases[] = {
        {"emoji", [](const NLChip* c) { return QPoint(12, c->height() / 2); }},
        {"label", [](const NLChip* c) { return QPoint(c->width() / 2, c->height() / 2); }},
        {"cross", [](const NLChip* c) { return QPoint(c->width() - 14, c->height() / 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // Every case starts with a new bar, as a dismissed phrase is remembered by the model and
        // would hide the chip from the next case.
        showBar();
        typeIntoField(QStringLiteral("Call mom tomorrow !!"));
        ASSERT_EQ(labelsOf(bar), (QStringList{QStringLiteral("Medium"), QStringLiteral("Tomorrow")}));
        NLChip* tomorrow = chipsOf(bar).last();
        QTest::mouseClick(tomorrow, Qt::LeftButton, {}, c.point(tomorrow));
        EXPECT_TRUE(QTest::qWaitFor([&] { return labelsOf(bar) == QStringList{QStringLiteral("Medium")}; }, 2000))
            << labelsOf(bar).join(u',').toStdString();
        // A dismissal is remembered as the lower-case phrase, and the text keeps the word. This is
        // how later parsing can leave the chip out although tomorrow is still in the field.
        EXPECT_EQ(bar->model().dismissedKeywords(), QSet<QString>{QStringLiteral("tomorrow")});
        EXPECT_EQ(bar->field()->text(), QStringLiteral("Call mom tomorrow !!"));
        EXPECT_TRUE(bar->field()->hasFocus()) << "dismissing a chip lets the user type on";
        // The next word is parsed into fresh chips, clicked just the same.
        QTest::keyClicks(bar->field(), QStringLiteral(" at 5pm"));
        UiDriver::settle();
        // Found by label, so the test does not depend on which other chips are in the row or where
        // the time stands among them.
        NLChip* time = nullptr;
        for (NLChip* chip : chipsOf(bar))
            if (chip->chip().label == QStringLiteral("5 PM"))
                time = chip;
        ASSERT_NE(time, nullptr) << labelsOf(bar).join(u',').toStdString();
        QTest::mouseClick(time, Qt::LeftButton, {}, c.point(time));
        // Medium alone also shows that the first dismissal outlived the typing: tomorrow is in the
        // text but has not come back as a chip.
        EXPECT_TRUE(QTest::qWaitFor([&] { return labelsOf(bar) == QStringList{QStringLiteral("Medium")}; }, 2000));
    }
}

TEST_F(TaskInputBarWidgetTest, AClickOnAPillWhileTheFieldHasFocusChoosesTheProject)
{
    store.setProjects({QStringLiteral("Work"), QStringLiteral("Homework"), QStringLiteral("Home")});
    showBar();
    typeIntoField(QStringLiteral("Email  Ann #wo today"));
    // The tag matches anywhere in a name and ignores case: wo is found in Work and in Homework but
    // not in Home, which leaves two pills in the store's order.
    QList<QToolButton*> pills = pillsOf(bar);
    ASSERT_EQ(pills.size(), 2);
    EXPECT_EQ(pills[0]->text(), QStringLiteral("Work"));
    QTest::mouseClick(pills[0], Qt::LeftButton);
    // Choosing a project takes the tag out of the text and closes up the spaces: both the double
    // space after Email and the gap left by #wo become single ones.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->field()->text() == QStringLiteral("Email Ann today"); }, 2000))
        << bar->field()->text().toStdString();
    // The fake store's ids are the project's name behind p-, which is why the tests can write them
    // out.
    EXPECT_EQ(bar->model().selectedProjectId(), QStringLiteral("p-Work"));
    EXPECT_FALSE(bar->model().showingProjectTagPicker());
    auto* chosen = bar->findChild<QWidget*>(QStringLiteral("inputBarProjectChip"));
    ASSERT_NE(chosen, nullptr);
    EXPECT_TRUE(chosen->isVisible());

    // The create pill, clicked the same way, makes the project it names.
    QTest::keyClicks(bar->field(), QStringLiteral(" #Garden"));
    UiDriver::settle();
    ASSERT_EQ(pillsOf(bar, QStringLiteral("inputBarCreatePill")).size(), 1);
    QToolButton* create = pillsOf(bar, QStringLiteral("inputBarCreatePill")).first();
    QTest::mouseClick(create, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return store.addedProjects.size() == 1; }, 2000));
    // value(0) gives a default project when the list is empty, so a failed wait above ends in a
    // failed comparison and not in an access past the end.
    EXPECT_EQ(store.addedProjects.value(0).name, QStringLiteral("Garden"));
    // The new tag was typed after a space, and both are gone: the text is exactly what it was
    // before.
    EXPECT_EQ(bar->field()->text(), QStringLiteral("Email Ann today"));
}

TEST_F(TaskInputBarWidgetTest, TheClearButtonShowsWithFocusAndEmptiesEverything)
{
    store.setProjects({QStringLiteral("Work")});
    showBar();
    QToolButton* clear = clearButton();
    ASSERT_NE(clear, nullptr);
    EXPECT_FALSE(clear->isVisible()) << "no clear button without focus";
    // Typing nothing leaves the field focused and empty, which separates the effect of focus from
    // the effect of text.
    typeIntoField(QString());
    EXPECT_TRUE(clear->isVisible()) << "focus alone shows it, also with an empty field";
    // From here the test builds up everything the button has to undo: text, a project chosen
    // through its pill and a dismissed phrase. Each step is waited for, since clearing a state
    // that was never reached would prove nothing.
    QTest::keyClicks(bar->field(), QStringLiteral("Plan #work tomorrow"));
    UiDriver::settle();
    QTest::mouseClick(pillsOf(bar).value(0), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->model().selectedProjectId().has_value(); }, 2000));
    QTest::mouseClick(chipsOf(bar).last(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->model().dismissedKeywords().isEmpty(); }, 2000));

    QTest::mouseClick(clear, Qt::LeftButton);
    // Clearing also gives up the focus, and that is what hides the button again; an empty field
    // alone would keep it visible.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !bar->field()->hasFocus(); }, 2000));
    EXPECT_EQ(bar->field()->text(), QString());
    EXPECT_EQ(bar->model().selectedProjectId(), std::nullopt);
    EXPECT_TRUE(bar->model().dismissedKeywords().isEmpty());
    EXPECT_TRUE(chipsOf(bar).isEmpty());
    EXPECT_FALSE(clear->isVisible());
}

TEST_F(TaskInputBarWidgetTest, TheSendButtonAddsWhatIsTyped)
{
    showBar();
    EXPECT_FALSE(bar->sendButton()->isEnabled());
    typeIntoField(QStringLiteral("  "));
    // The button looks at whether there is text at all, not at whether it would make a title.
    EXPECT_TRUE(bar->sendButton()->isEnabled()) << "spaces alone enable it";
    QTest::keyClicks(bar->field(), QStringLiteral("Buy milk tomorrow"));
    UiDriver::settle();
    QTest::mouseClick(bar->sendButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return store.addedTasks.size() == 1; }, 2000));
    // The field held two leading spaces, the title and tomorrow. The title loses the spaces and
    // the date phrase, so only Buy milk remains.
    EXPECT_EQ(store.addedTasks.value(0).title, QStringLiteral("Buy milk"));
    EXPECT_EQ(bar->field()->text(), QString());
    EXPECT_FALSE(bar->sendButton()->isEnabled());
}

TEST_F(TaskInputBarWidgetTest, TheProjectMenuChoosesAProjectAndTheInbox)
{
    store.setProjects({QStringLiteral("Work")});
    showBar();
    // The chip exists from the start and is shown or hidden as a project is chosen, so one pointer
    // serves the whole test.
    auto* chosen = bar->findChild<QWidget*>(QStringLiteral("inputBarProjectChip"));
    ASSERT_NE(chosen, nullptr);
    EXPECT_FALSE(chosen->isVisible());
    // The project button is told from the bar's other tool buttons by having a menu.
    QToolButton* menuButton = nullptr;
    for (QToolButton* b : bar->findChildren<QToolButton*>())
        if (b->menu())
            menuButton = b;
    ASSERT_NE(menuButton, nullptr);
    // Projects that arrive after the bar was built are in the menu too.
    store.setProjects({QStringLiteral("Work"), QStringLiteral("Garden")});

    // The menu runs its own loop while open: pick the entry from inside it.
    const auto pick = [&](const QString& entry) {
        QStringList offered;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible())
                return;
            // Stopped before the click below, so that no later tick handles the same menu a second
            // time.
            poll.stop();
            for (QAction* a : menu->actions()) {
                offered << a->text();
                if (a->text() == entry)
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
            }
            // When no entry matches, nothing has closed the menu. Without this its loop would go
            // on and the click that opened it would never return.
            if (menu->isVisible())
                menu->close();
        });
        // The timer has to be running before the click, as no statement after the click is reached
        // while the menu is open.
        poll.start();
        QTest::mouseClick(menuButton, Qt::LeftButton);
        UiDriver::settle();
        return offered;
    };
    // Inbox comes first, then the projects in the store's order, including the one added after the
    // bar was built.
    EXPECT_EQ(pick(QStringLiteral("Garden")),
              (QStringList{QStringLiteral("Inbox"), QStringLiteral("Work"), QStringLiteral("Garden")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->model().selectedProjectId() == QStringLiteral("p-Garden"); }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return chosen->isVisible(); }, 2000));
    pick(QStringLiteral("Inbox"));
    // The Inbox is the absence of a project, not a project with an id of its own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !bar->model().selectedProjectId().has_value(); }, 2000));
    EXPECT_FALSE(chosen->isVisible());
}

TEST_F(TaskInputBarWidgetTest, TheNewTaskCommandAndTheWidgetFlagFocusTheField)
{
    showBar();
    ASSERT_FALSE(bar->field()->hasFocus());
    nav.requestNewTask();
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->field()->hasFocus(); }, 2000));
    // The bar that takes the command also clears it, so the request is not acted on twice.
    EXPECT_FALSE(nav.pendingNewTask());
    EXPECT_TRUE(clearButton()->isVisible());

    bar->field()->clearFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->field()->hasFocus(); }, 2000));
    // The field must lose the focus first, or the wait after this line would pass without the flag
    // having done anything.
    settings.set(QString(inputBarKeys::widgetAddTaskRequested), true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->field()->hasFocus(); }, 2000));
    EXPECT_FALSE(settings.boolValue(QString(inputBarKeys::widgetAddTaskRequested), true));

    // A project's bar leaves the command to the Today screen's.
    showBar(QStringLiteral("p-Work"));
    nav.requestNewTask();
    // There is no event to wait for when nothing should happen, so pending events are run and the
    // state is checked after that. The first bar is gone by now and cannot answer the command
    // instead.
    UiDriver::settle();
    EXPECT_FALSE(bar->field()->hasFocus());
    EXPECT_TRUE(nav.pendingNewTask());
}

TEST_F(TaskInputBarWidgetTest, TheImpliedDayChipIsAnInertLabel)
{
    showBar();
    typeIntoField(QStringLiteral("Call at 5pm"));
    // The text names a time but no day, so the bar adds Today by itself. It is the last chip
    // because the day comes after the time in the row.
    NLChip* today = chipsOf(bar).last();
    ASSERT_EQ(today->chip().label, QStringLiteral("Today"));
    EXPECT_FALSE(today->isDismissable());
    // With this attribute Qt passes clicks to the widget beneath, so the chip cannot be dismissed.
    // No phrase in the text stands behind it that a dismissal could name.
    EXPECT_TRUE(today->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(today->objectName(), QStringLiteral("component_chip_nlKeyword"));
}

// Restyling the bar costs many times a keystroke: typing restyles nothing,
// while a change of the appearance mode still restyles it.
TEST_F(TaskInputBarWidgetTest, TypingRestylesNothingWhileAModeChangeRestyles)
{
    showBar();
    // The first letter brings the focus and ends the empty state before counting starts, so the
    // count covers plain typing only, including the keys that make chips appear.
    typeIntoField(QStringLiteral("B"));
    int restyled = 0;
    EventCounter counter(QEvent::StyleChange, restyled);
    bar->field()->installEventFilter(&counter);
    QTest::keyClicks(bar->field(), QStringLiteral("uy milk tomorrow !!"));
    UiDriver::settle();
    EXPECT_EQ(bar->field()->text(), QStringLiteral("Buy milk tomorrow !!"));
    EXPECT_EQ(restyled, 0);

    // Picks whichever mode the bar is not in, so that setting it is a real change whatever mode
    // the test starts with.
    const AppearanceMode other = environmentAppearanceMode(bar) == AppearanceMode::light ? AppearanceMode::dark
                                                                                         : AppearanceMode::light;
    setEnvironmentAppearanceMode(window.get(), other);
    UiDriver::settle();
    EXPECT_GT(restyled, 0);
    bar->field()->removeEventFilter(&counter);
}

// The Inbox toast appears after a task lands in the Inbox, and the chosen
// project's chip once a project is chosen, each in the colours of the mode of
// that moment and of any mode after; Tab meets the toast's Dismiss button
// above the row it types in, as it reads.
TEST_F(TaskInputBarWidgetTest, TheToastAndTheProjectChipTakeTheCurrentModeAsTheyShow)
{
    store.setProjects({QStringLiteral("Work")});
    showBar();
    // Sets a known mode, so that the colours below can be named.
    setEnvironmentAppearanceMode(window.get(), AppearanceMode::light);
    UiDriver::settle();
    typeIntoField(QStringLiteral("Buy milk"));
    QTest::keyClick(bar->field(), Qt::Key_Return);
    UiDriver::settle();
    ASSERT_EQ(store.addedTasks.size(), 1);
    auto* toast = bar->findChild<QWidget*>(QStringLiteral("inputBarToast"));
    ASSERT_NE(toast, nullptr);
    EXPECT_TRUE(toast->isVisible());
    QLabel* text = nullptr;
    for (QLabel* l : toast->findChildren<QLabel*>())
        if (l->text() == QStringLiteral("Added to Inbox"))
            text = l;
    ASSERT_NE(text, nullptr);
    // WindowText is the palette role a label draws its text with, so this compares the colour the
    // user sees.
    EXPECT_EQ(text->palette().color(QPalette::WindowText), inputBarColors::primaryText(AppearanceMode::light));
    setEnvironmentAppearanceMode(window.get(), AppearanceMode::dark);
    UiDriver::settle();
    EXPECT_EQ(text->palette().color(QPalette::WindowText), inputBarColors::primaryText(AppearanceMode::dark));

    QToolButton* dismiss = nullptr;
    for (QToolButton* b : toast->findChildren<QToolButton*>())
        if (b->accessibleName() == QStringLiteral("Dismiss"))
            dismiss = b;
    ASSERT_NE(dismiss, nullptr);
    ASSERT_TRUE(bar->field()->hasFocus());
    // Back from the field: the project menu's button, then the toast's.
    QTest::keyClick(bar->field(), Qt::Key_Backtab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() != bar->field(); }, 2000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dismiss->hasFocus(); }, 2000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->accessibleName().toStdString() : "nothing");
    // Space presses the focused button, so the toast can be dismissed without the mouse.
    QTest::keyClick(dismiss, Qt::Key_Space);
    EXPECT_TRUE(QTest::qWaitFor([&] { return toast->isHidden(); }, 2000));

    // The focus was on the Dismiss button, so the field has to be clicked again before typing.
    typeIntoField(QStringLiteral("Plan #wo"));
    ASSERT_EQ(pillsOf(bar).size(), 1);
    QTest::mouseClick(pillsOf(bar).first(), Qt::LeftButton);
    auto* chip = bar->findChild<QWidget*>(QStringLiteral("inputBarProjectChip"));
    ASSERT_NE(chip, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chip->isVisible(); }, 2000));
    QLabel* name = nullptr;
    for (QLabel* l : chip->findChildren<QLabel*>())
        if (l->text() == QStringLiteral("Work"))
            name = l;
    ASSERT_NE(name, nullptr);
    // The mode is still dark from the toast's check. The project chip is therefore shown for the
    // first time in dark, and then has to follow the change to light.
    const AppTheme theme = environmentTheme(bar);
    EXPECT_EQ(name->palette().color(QPalette::WindowText), inputBarColors::accentGlyph(theme, AppearanceMode::dark));
    setEnvironmentAppearanceMode(window.get(), AppearanceMode::light);
    UiDriver::settle();
    EXPECT_EQ(name->palette().color(QPalette::WindowText), inputBarColors::accentGlyph(theme, AppearanceMode::light));
}

TEST_F(TaskInputBarWidgetTest, ChipColoursFollowTheModeAndTheme)
{
    // The host is never shown: a chip reads the theme and mode from its surroundings and can be
    // asked for its colours without being painted.
    QWidget host;
    setEnvironmentTheme(&host, AppTheme::mars);
    setEnvironmentAppearanceMode(&host, AppearanceMode::medium);
    NLChipInfo info{Uuid::random(), QStringLiteral("\U0001F4C5"), QStringLiteral("Tomorrow"), NLChipCategory::date,
                    QStringLiteral("tomorrow")};
    auto* chip = new NLChip(
        info, [] {}, &host);
    const QColor accent = colorFromHex(palette(AppTheme::mars).accent);
    // In medium mode the label is white, while dark mode uses the theme's accent; the fill is
    // checked separately below.
    EXPECT_EQ(chip->tint(), QColor(Qt::white));
    EXPECT_NEAR(chip->crossColor().alphaF(), 0.6, 0.01);
    // rgb() leaves the alpha out, so hue and opacity are compared apart. The tolerance on the
    // alpha allows for rounding: 0.15 of 255 is 38.25, and stored as 38 it reads back as about
    // 0.149.
    EXPECT_EQ(chip->fillColor().rgb(), accent.rgb());
    EXPECT_NEAR(chip->fillColor().alphaF(), 0.15, 0.01);
    setEnvironmentAppearanceMode(&host, AppearanceMode::dark);
    EXPECT_EQ(chip->tint(), accent);

    // A long label stays on one line, cut short.
    info.label = QString(200, QLatin1Char('x'));
    NLChip longChip(info);
    // Two hundred letters cannot fit in 120 pixels, so the shown label has to end in an ellipsis,
    // U+2026.
    longChip.resize(120, longChip.sizeHint().height());
    EXPECT_TRUE(longChip.shownLabel().endsWith(QChar(0x2026)));
}

TEST_F(TaskInputBarWidgetTest, ThePickerShowsPillsAndTheBarHidesWhereAddingIsRefused)
{
    store.setProjects({QStringLiteral("R&D"), QStringLiteral("Work")});
    showBar();
    typeIntoField(QStringLiteral("Plan #d"));
    QList<QToolButton*> pills = pillsOf(bar);
    // The letter d is found in R&D and not in Work. It is not the whole name of a project either,
    // so the create pill is offered beside the match.
    ASSERT_EQ(pills.size(), 1);
    // Qt reads a single ampersand in a button's text as marking a shortcut letter and does not
    // draw it, so the name needs it doubled. The id checked below keeps the single one.
    EXPECT_EQ(pills[0]->text(), QStringLiteral("R&&D")) << "the name is shown as typed, not as a mnemonic";
    ASSERT_EQ(pillsOf(bar, QStringLiteral("inputBarCreatePill")).size(), 1);
    QTest::mouseClick(pills[0], Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->field()->text() == QStringLiteral("Plan"); }, 2000));
    EXPECT_EQ(bar->model().selectedProjectId(), QStringLiteral("p-R&D"));

    // Rights are looked up by project id. The bar that is opened next belongs to that project and
    // hides its field.
    store.rights[QStringLiteral("p-Work")] = SharingPermissions::viewOnly();
    showBar(QStringLiteral("p-Work"));
    EXPECT_FALSE(bar->field()->isVisibleTo(bar));
}

// Typing while the picker is open narrows the pills it shows; each pill
// stays the widget it was, keeps up with its project being renamed and still
// chooses that project when clicked.
TEST_F(TaskInputBarWidgetTest, PillsStayWhileTypingAndFollowARenameWhileOpen)
{
    store.setProjects({QStringLiteral("Work"), QStringLiteral("Homework"), QStringLiteral("Home")});
    showBar();
    typeIntoField(QStringLiteral("Plan #"));
    // A bare # matches every project. These pointers are what the later lists are compared with,
    // so equal lists mean the same widgets and not just the same names.
    const QList<QToolButton*> every = pillsOf(bar);
    ASSERT_EQ(every.size(), 3);

    QTest::keyClicks(bar->field(), QStringLiteral("wo"));
    UiDriver::settle();
    EXPECT_EQ(pillsOf(bar), (QList<QToolButton*>{every[0], every[1]}));
    // Two presses undo the two letters, and the hidden Home pill has to return at its old place.
    QTest::keyClick(bar->field(), Qt::Key_Backspace);
    QTest::keyClick(bar->field(), Qt::Key_Backspace);
    UiDriver::settle();
    EXPECT_EQ(pillsOf(bar), every);

    // The name is changed directly in the fake's list, so the signal must be sent by hand. The id
    // stays p-Homework, which the last check relies on.
    store.projectList[1].name = QStringLiteral("Garden & Yard");
    emit store.projectsChanged();
    UiDriver::settle();
    QStringList names;
    for (QToolButton* pill : pillsOf(bar))
        names << pill->text();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Work"), QStringLiteral("Garden && Yard"), QStringLiteral("Home")}));

    // Matching has to use the new name: gar is found in Garden & Yard, while Homework would give
    // no pill.
    QTest::keyClicks(bar->field(), QStringLiteral("gar"));
    UiDriver::settle();
    const QList<QToolButton*> garden = pillsOf(bar);
    ASSERT_EQ(garden.size(), 1);
    QTest::mouseClick(garden[0], Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->field()->text() == QStringLiteral("Plan"); }, 2000));
    EXPECT_EQ(bar->model().selectedProjectId(), QStringLiteral("p-Homework"));
}

// A chip is the same widget while its phrase is being typed, and while
// other keys leave it: it changes its label, not its place.
TEST_F(TaskInputBarWidgetTest, AChipStaysWhileItsPhraseIsTyped)
{
    showBar();
    // The fake store has no projects here, so the chip comes from the typed tag alone.
    typeIntoField(QStringLiteral("Call #Wo"));
    const QList<NLChip*> first = chipsOf(bar);
    ASSERT_EQ(first.size(), 1);
    QTest::keyClicks(bar->field(), QStringLiteral("rk"));
    UiDriver::settle();
    // Compares pointers: the chip that stood for #Wo is now the one for #Work.
    ASSERT_EQ(chipsOf(bar), first);
    EXPECT_EQ(labelsOf(bar), QStringList{QStringLiteral("Work")});
    // The data behind the chip was checked above; this checks that the widget's own text was
    // updated with it.
    EXPECT_EQ(first[0]->text(), QStringLiteral("Work"));

    QTest::keyClicks(bar->field(), QStringLiteral(" Ann tomorrow"));
    UiDriver::settle();
    const QList<NLChip*> both = chipsOf(bar);
    ASSERT_EQ(both.size(), 2);
    // Only membership is asked for, because the new chip may be placed on either side of the old
    // one.
    ASSERT_TRUE(both.contains(first[0]));
    QTest::keyClicks(bar->field(), QStringLiteral(" please"));
    UiDriver::settle();
    EXPECT_EQ(chipsOf(bar), both);

    // Its cross dismisses the phrase it shows now.
    QTest::mouseClick(first[0], Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return chipsOf(bar).size() == 1; }, 2000));
    // The widget was made for #wo, so a dismissal bound to that first phrase would fail here; it
    // has to name the current one.
    EXPECT_TRUE(bar->model().dismissedKeywords().contains(QStringLiteral("#work")));
}

// Records the height a widget has each time it paints.
class PaintedHeights : public QObject {
public:
    QList<int> heights;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The cast relies on the filter being installed on widgets only.
        if (event->type() == QEvent::Paint)
            heights.append(static_cast<QWidget*>(watched)->height());
        return false;
    }
};

// A key that brings a row (chips, the picker) or takes one away changes the
// bar's height; it is laid out from the bar up to the window before anything
// paints, so the field is never drawn squeezed into the bar's old height.
TEST_F(TaskInputBarWidgetTest, AKeyThatChangesTheBarsHeightNeverPaintsTheFieldSqueezed)
{
    store.setProjects({QStringLiteral("Work")});
    struct Case {
        const char* typed;
        char key; // '\b' for Backspace
        qsizetype chips;
        bool picker;
    };
    // Each last key crosses a border: w completes tomorrow and brings a chip, # opens the picker
    // without a chip, Backspace leaves tomorro and takes the chip away, and the second exclamation
    // mark completes the Medium priority.
    for (const Case& c : {Case{"Buy milk tomorro", 'w', 1, false}, Case{"Plan ", '#', 0, true},
                          Case{"Buy milk tomorrow", '\b', 0, false}, Case{"Pay rent !", '!', 1, false}}) {
        SCOPED_TRACE(c.typed);
        showBar();
        typeIntoField(QString::fromLatin1(c.typed));
        auto* box = bar->findChild<FieldBox*>();
        ASSERT_NE(box, nullptr);
        // Measured before the filter is installed, so later heights are compared with that of a
        // settled box.
        const int natural = box->height();
        PaintedHeights painted;
        box->installEventFilter(&painted);
        if (c.key == '\b')
            QTest::keyClick(bar->field(), Qt::Key_Backspace);
        else
            QTest::keyClick(bar->field(), c.key);
        UiDriver::settle();
        EXPECT_EQ(chipsOf(bar).size(), c.chips);
        EXPECT_EQ(bar->model().showingProjectTagPicker(), c.picker);
        EXPECT_EQ(box->height(), natural);
        // Without at least one paint the loop below would have nothing to check and would pass.
        EXPECT_FALSE(painted.heights.isEmpty());
        for (int height : std::as_const(painted.heights))
            EXPECT_EQ(height, natural);
        box->removeEventFilter(&painted);
    }
}

// A key repaints the field and the box under it, which paints the input
// row's colour around itself, and nothing behind them: neither the row, nor
// the bar, nor the window. A change of mode still paints the row and the
// box's surround in the mode's colour.
TEST_F(TaskInputBarWidgetTest, AKeyRepaintsTheFieldAndItsBoxAloneWhileBothKeepTheModesColour)
{
    showBar();
    typeIntoField(QStringLiteral("Buy milk"));
    auto* box = bar->findChild<FieldBox*>();
    ASSERT_NE(box, nullptr);
    // The row is reached as the box's parent, so this test depends on the box lying directly in
    // it.
    QWidget* row = box->parentWidget();
    struct Case {
        const char* typed; // before the key
        int key; // a character, or a Qt::Key
        bool sendLights; // the send button beside the box takes its colour
    };
    for (const Case& c :
         {Case{"Buy milk", 's', false}, Case{"Buy milk", ' ', false}, Case{"Buy milks", Qt::Key_Backspace, false},
          Case{"Buy milk tomorrow", '!', false}, Case{"", 'B', true}}) {
        SCOPED_TRACE(c.typed);
        // Set in one step and settled before the filters go on, so that only the paints caused by
        // the one key are counted.
        bar->field()->setText(QString::fromLatin1(c.typed));
        UiDriver::settle();
        int behind = 0;
        int rowPaints = 0;
        int field = 0;
        EventCounter behindCounter(QEvent::Paint, behind);
        EventCounter rowCounter(QEvent::Paint, rowPaints);
        EventCounter fieldCounter(QEvent::Paint, field);
        // The bar and the window share one counter, since neither may paint; the row has its own
        // because in one case it does.
        bar->installEventFilter(&behindCounter);
        window->installEventFilter(&behindCounter);
        row->installEventFilter(&rowCounter);
        bar->field()->installEventFilter(&fieldCounter);
        // Plain characters lie below 0x100, while Qt's codes for keys such as Backspace start at
        // 0x01000000, so the number alone tells which overload to use.
        if (c.key < 0x100)
            QTest::keyClick(bar->field(), char(c.key));
        else
            QTest::keyClick(bar->field(), Qt::Key(c.key));
        UiDriver::settle();
        bar->removeEventFilter(&behindCounter);
        window->removeEventFilter(&behindCounter);
        row->removeEventFilter(&rowCounter);
        bar->field()->removeEventFilter(&fieldCounter);
        EXPECT_GT(field, 0);
        EXPECT_EQ(behind, 0);
        // Works in both directions: the row must paint when the first letter enables the send
        // button, and must not paint for any other key.
        EXPECT_EQ(rowPaints > 0, c.sendLights);
    }

    const QPoint inRow(4, row->height() / 2);
    for (const AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light, AppearanceMode::medium}) {
        SCOPED_TRACE(int(mode));
        setEnvironmentAppearanceMode(window.get(), mode);
        UiDriver::settle();
        const QColor fill = inputBarColors::background(environmentTheme(bar), mode);
        const QImage drawn = row->grab().toImage();
        // A grabbed image is measured in device pixels, the point in logical ones. On a screen
        // with a ratio of 2, x = 4 in the row is x = 8 in the image.
        EXPECT_EQ(drawn.pixelColor((QPointF(inRow) * drawn.devicePixelRatio()).toPoint()).rgb(), fill.rgb());
        // The attribute tells Qt that the widget fills its whole area, so nothing behind it needs
        // painting. That holds only for a fill with alpha 255; a translucent one needs the
        // background drawn first.
        EXPECT_EQ(row->testAttribute(Qt::WA_OpaquePaintEvent), fill.alpha() == 255);
        // The box's corners, outside its rounded outline, show the same.
        const QImage boxDrawn = box->grab().toImage();
        EXPECT_EQ(boxDrawn.pixelColor(QPoint(0, 0)).rgb(), fill.rgb());
        EXPECT_EQ(box->testAttribute(Qt::WA_OpaquePaintEvent), fill.alpha() == 255);
    }

    // The box is drawn at the size it has now, after the window grew or
    // shrank: its right end matches its left.
    for (const int wider : {200, -300}) {
        SCOPED_TRACE(wider);
        const int before = box->width();
        window->resize(window->width() + wider, window->height());
        UiDriver::settle();
        // Were the width unchanged, comparing the two ends would say nothing about drawing at a
        // new size. The window goes from 640 to 840 and then to 540.
        ASSERT_NE(box->width(), before);
        const QImage drawn = box->grab().toImage();
        const qreal dpr = drawn.devicePixelRatio();
        const auto at = [&](int x) { return drawn.pixelColor((QPointF(x, box->height() / 2) * dpr).toPoint()); };
        EXPECT_EQ(at(box->width() - 10), at(10));
    }
}

// The pills, the chips and the field's box keep what they draw between
// keystrokes; a change of theme or mode draws them afresh in its colours.
TEST_F(TaskInputBarWidgetTest, PillsChipsAndTheFieldBoxRedrawForTheThemeAndMode)
{
    store.setProjects({QStringLiteral("Work")});
    showBar();
    // The text gives exactly one chip, for the day, and one pill, as the bare # matches the only
    // project.
    typeIntoField(QStringLiteral("Plan tomorrow #"));
    const auto pixelAt = [](QWidget* w, QPoint at) { return w->grab().toImage().pixelColor(at); };
    auto* box = bar->findChild<FieldBox*>();
    ASSERT_NE(box, nullptr);
    const QPoint inBox(12, box->height() / 2);
    QColor chipBefore;
    QColor boxBefore;
    // The steps change one thing at a time: first the theme under the same mode, then the mode
    // under the same theme. A difference in colour can so be put down to that one change; the
    // first round only records colours.
    for (const auto& [theme, mode] :
         {std::pair{AppTheme::mars, AppearanceMode::light}, std::pair{AppTheme::neptune, AppearanceMode::light},
          std::pair{AppTheme::neptune, AppearanceMode::dark}}) {
        SCOPED_TRACE(int(theme) * 10 + int(mode));
        setEnvironmentTheme(window.get(), theme);
        setEnvironmentAppearanceMode(window.get(), mode);
        UiDriver::settle();
        const QList<QToolButton*> pills = pillsOf(bar);
        ASSERT_EQ(pills.size(), 1);
        EXPECT_EQ(pixelAt(pills[0], {6, pills[0]->height() / 2}).rgb(), inputBarColors::accent(theme).rgb());
        // The chip's fill follows the theme, the box's the mode.
        const QList<NLChip*> chips = chipsOf(bar);
        ASSERT_EQ(chips.size(), 1);
        const QColor chipNow = pixelAt(chips[0], {chips[0]->height() / 2, 3});
        const QColor boxNow = pixelAt(box, inBox);
        if (theme == AppTheme::neptune && mode == AppearanceMode::light) {
            EXPECT_NE(chipNow, chipBefore) << "the chip keeps the last theme's fill";
        }
        if (mode == AppearanceMode::dark) {
            EXPECT_NE(boxNow, boxBefore) << "the box keeps the light mode's fill";
        }
        chipBefore = chipNow;
        boxBefore = boxNow;
    }
}

// WriteTest supplies the cloud and the calls that sign users in, share projects, write documents
// and read them back. Here the bar talks to a user's real store through an adapter and not to the
// fake.
class TaskInputBarStoreTest : public WriteTest {};

TEST_F(TaskInputBarStoreTest, ReturnAddsTheTypedTaskToTheStore)
{
    Session& ann = listening(QStringLiteral("ann"));
    // Declared before the bar, and so destroyed after it, because the bar keeps using the adapter
    // by pointer.
    FirestoreInputBarStore adapter(*ann.store);
    TaskInputBar bar({&adapter, ann.settings.get(), &cloud->clock(), nullptr, nullptr}, std::nullopt);
    showActive(bar);
    QTest::mouseClick(bar.field(), Qt::LeftButton);
    QTest::keyClicks(bar.field(), QStringLiteral("Buy milk tomorrow !!"));
    settle();
    EXPECT_EQ(labelsOf(&bar), (QStringList{QStringLiteral("Medium"), QStringLiteral("Tomorrow")}));
    QTest::keyClick(bar.field(), Qt::Key_Return);
    settle();
    EXPECT_EQ(bar.field()->text(), QString());
    ASSERT_EQ(ann.store->tasks().size(), 1);
    const MKTask& t = ann.store->tasks()[0];
    EXPECT_EQ(t.title, QStringLiteral("Buy milk"));
    EXPECT_EQ(t.priority, TaskPriority::medium);
    EXPECT_TRUE(t.dueDate.has_value());
    EXPECT_EQ(t.projectId, std::nullopt);
    EXPECT_EQ(t.sortOrder, 0);
    // The list checked above belongs to Ann's own store; this looks for the document under her
    // path and so shows that the task was written out.
    EXPECT_TRUE(stored(QStringLiteral("mk_users/ann/tasks/") + t.id).has_value());
}

// Once Ann's Inbox is shared with Ben, it is her personal Inbox project: a
// task typed without a project goes there, so her Inbox lists and counts it
// and Ben, who shares it, gets it; the menu offers that Inbox once.
TEST_F(TaskInputBarStoreTest, OnceTheInboxIsSharedATypedTaskGoesThereAndTheFriendGetsIt)
{
    Session& ann = listening(QStringLiteral("ann"));
    Session& ben = listening(QStringLiteral("ben"));
    shareProjectWith(QStringLiteral("inbox_ann"), QStringLiteral("ann"), QStringLiteral("ben"),
                     SharingPermissions::all());
    Project inbox;
    inbox.id = QStringLiteral("inbox_ann");
    inbox.name = QStringLiteral("Ann Lee's Inbox");
    inbox.icon = QStringLiteral("tray.fill");
    inbox.isShared = true;
    inbox.isPersonalInbox = true;
    // The shared project carries the same id as the entry in Ann's own list, which ties the two
    // together.
    inbox.sharedProjectId = inbox.id;
    inbox.ownerId = QStringLiteral("ann");
    inbox.createdAt = now();
    inbox.updatedAt = now();
    put(QStringLiteral("mk_users/ann/projects/inbox_ann"), inbox.toFirestoreData());
    settle();
    // Everything below depends on the store having recognised the document as her Inbox, so the
    // test stops here if it has not.
    ASSERT_TRUE(ann.store->personalInboxProject());

    FirestoreInputBarStore adapter(*ann.store);
    TaskInputBar bar({&adapter, ann.settings.get(), &cloud->clock(), nullptr, nullptr}, std::nullopt);
    showActive(bar);
    QStringList menu;
    for (const ProjectChoice& choice : bar.model().menuChoices())
        menu << choice.name;
    // The entry is called Inbox and not Ann Lee's Inbox, and the shared project does not appear a
    // second time under its own name.
    EXPECT_EQ(menu, QStringList{QStringLiteral("Inbox")}) << "one entry for the one Inbox";

    QTest::mouseClick(bar.field(), Qt::LeftButton);
    QTest::keyClicks(bar.field(), QStringLiteral("Buy stamps tomorrow"));
    QTest::keyClick(bar.field(), Qt::Key_Return);
    settle();
    EXPECT_TRUE(ann.store->tasks().isEmpty()) << "not beside the shared Inbox";
    const auto held = [](Session& s) {
        // value() returns an empty list for a project the session knows nothing of, so this is
        // simply false until the task arrives.
        const QList<MKTask> tasks = s.store->sharedProjectTasks().value(QStringLiteral("inbox_ann"));
        return tasks.size() == 1 && tasks[0].title == QStringLiteral("Buy stamps") &&
               tasks[0].projectId == QStringLiteral("inbox_ann");
    };
    EXPECT_TRUE(held(ann));
    // Ben's session learns of the task through its own listener, so each attempt first lets
    // pending work run and then looks again.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        settle();
        return held(ben);
    })) << "the friend who shares the Inbox gets it";
}

TEST_F(TaskInputBarStoreTest, ANewTagCreatesItsProjectAndFilesTheTaskThere)
{
    Session& ann = listening(QStringLiteral("ann"));
    FirestoreInputBarStore adapter(*ann.store);
    TaskInputBar bar({&adapter, ann.settings.get(), &cloud->clock(), nullptr, nullptr}, std::nullopt);
    showActive(bar);
    QTest::mouseClick(bar.field(), Qt::LeftButton);
    QTest::keyClicks(bar.field(), QStringLiteral("Plan trip #Holidays"));
    // One Return does two things in order: the project is created first, because the task has to
    // carry its id.
    QTest::keyClick(bar.field(), Qt::Key_Return);
    settle();
    ASSERT_EQ(ann.store->projects().size(), 1);
    const Project& project = ann.store->projects()[0];
    EXPECT_EQ(project.name, QStringLiteral("Holidays"));
    EXPECT_TRUE(stored(QStringLiteral("mk_users/ann/projects/") + project.id).has_value());
    ASSERT_EQ(ann.store->tasks().size(), 1);
    // The tag has become the task's project and is gone from the title.
    EXPECT_EQ(ann.store->tasks()[0].projectId, project.id);
    EXPECT_EQ(ann.store->tasks()[0].title, QStringLiteral("Plan trip"));
}

TEST_F(TaskInputBarStoreTest, AProjectWithoutTheAddRightRefusesTheTaskAndKeepsTheText)
{
    Session& ann = listening(QStringLiteral("ann"));
    // Ann is a member who may only view the project, so it is in her list and can be named by a
    // tag although she may not add to it.
    shareProject(QStringLiteral("team"), {{QStringLiteral("ann"), SharingPermissions::viewOnly()}});
    settle();
    ASSERT_EQ(ann.store->projects().size(), 1);
    FirestoreInputBarStore adapter(*ann.store);

    TaskInputBar projectBar({&adapter, ann.settings.get(), &cloud->clock(), nullptr, nullptr}, QStringLiteral("team"));
    projectBar.resize(600, 200);
    showActive(projectBar);
    settle();
    EXPECT_FALSE(projectBar.field()->isVisibleTo(&projectBar)) << "no bar where the user may not add";

    // This bar belongs to no project, so its field is shown and the refusal can only come when the
    // task is sent.
    TaskInputBar bar({&adapter, ann.settings.get(), &cloud->clock(), nullptr, nullptr}, std::nullopt);
    showActive(bar);
    QTest::mouseClick(bar.field(), Qt::LeftButton);
    QTest::keyClicks(bar.field(), QStringLiteral("Report #team"));
    QTest::keyClick(bar.field(), Qt::Key_Return);
    settle();
    // Nothing typed is lost when the task is refused: the text, the chosen project and the focus
    // stay, so the user can pick another project and send again. The reason is left in the store's
    // permission error.
    EXPECT_EQ(bar.field()->text(), QStringLiteral("Report #team"));
    EXPECT_EQ(bar.model().selectedProjectId(), QStringLiteral("team"));
    EXPECT_TRUE(bar.model().isInputFocused());
    EXPECT_EQ(ann.store->permissionError(), QStringLiteral("You don't have permission to add tasks to this project."));
    EXPECT_TRUE(ann.store->tasks().isEmpty());
}

} // namespace
} // namespace mk::test
