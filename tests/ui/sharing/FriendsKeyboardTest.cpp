/*
 * Walks the friends screen and the add-friend sheet with the Tab key and compares the controls
 * that take the focus with the order in which they are read. Each test signs in, puts the focus on
 * a known control and waits until it is there, since the walk is told from that starting point.
 * The first compares the widgets themselves over one full round. The second compares object names
 * in both directions, also checks for the focus ring, and runs once for each appearance mode.
 */
#include "FriendsWorld.h"
#include "ui/EveryMode.h"
#include "ui/KeyboardWalk.h"
#include "ui/components/RoundIconButton.h"
#include "ui/sharing/AddFriendView.h"
#include "ui/sharing/FriendsListRows.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <ostream>

using namespace mk;
using namespace mk::test;

namespace {

class FriendsByKeyboard : public FriendsWorld {};

// With the keyboard alone: Tab goes from Add Friend through each row's
// controls in the order they read, top down, and comes round again, never
// stopping on the list itself.
TEST_F(FriendsByKeyboard, TabWalksAddFriendThenEachRowsControlsInReadingOrder)
{
    signIn("alice");
    // One request in each direction gives the screen both kinds of row: the one from bob can be
    // accepted or declined, the one to carol only cancelled.
    putRequest("rBA", "bob", "alice");
    putRequest("rAC", "alice", "carol");
    showScreen();
    ASSERT_TRUE(eventually([&] { return screen->receivedRow("rBA") && screen->sentRow("rAC"); }));
    auto* add = screen->findChild<QWidget*>(QStringLiteral("friendsList_button_addFriend"));
    ASSERT_TRUE(add);
    // The reason tells the control that the focus came from the keyboard, as it does on the steps
    // that follow.
    add->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return add->hasFocus(); }));

    ReceivedRequestRow* received = screen->receivedRow("rBA");
    SentRequestRow* sent = screen->sentRow("rAC");
    // Add Friend stands at both ends: four Tabs must lead through the three row buttons and back
    // to the start. If the list took the focus, every later entry would shift by one.
    const QList<QWidget*> expected{add, received->acceptButton(), received->declineButton(), sent->cancelButton(), add};
    QList<QWidget*> reached{QApplication::focusWidget()};
    for (qsizetype i = 1; i < expected.size(); ++i) {
        // The key goes to whatever holds the focus at that moment, as it would from a real
        // keyboard, and not to the control that is expected there.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << QApplication::focusWidget();
    }
    // Only for the failure message, since bare pointers would not tell where the walk went wrong.
    // The focus may also be nowhere, hence the check for null.
    QStringList names;
    for (QWidget* w : reached)
        names << (w ? w->objectName() + QLatin1Char('/') + w->accessibleName() : QStringLiteral("(nothing)"));
    EXPECT_EQ(reached, expected) << names.join(QStringLiteral(", ")).toStdString();
}

class AddFriendByKeyboard : public FriendsWorld, public ::testing::WithParamInterface<ModeCase> {};

// The add-friend sheet: Cancel, the field and, once something is typed,
// Send Request, with the ring on each, and back the same way.
TEST_P(AddFriendByKeyboard, TabWalksTheSheetInReadingOrderWithTheRingOnEachControl)
{
    signIn("alice");
    AddFriendView* sheet = showAddFriend();
    setEnvironmentAppearanceMode(sheet, GetParam().mode);
    auto* field = sheet->findChild<QWidget*>(QStringLiteral("addFriend_field_emailOrCode"));
    ASSERT_TRUE(field);
    field->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
    // Send Request is disabled until the text reads as an e-mail or a code, and Tab skips disabled
    // controls, so the address has to be typed before the walk.
    QTest::keyClicks(field, QStringLiteral("bob@example.com"));

    const KeyboardWalk forth = walkByTab(field, 6);
    EXPECT_EQ(forth.reached,
              (QStringList{"addFriend_field_emailOrCode", "addFriend_button_sendRequest", "addFriend_button_cancel"}));
    EXPECT_EQ(forth.withoutRing, QStringList{});
    // The walk back starts at the field again, so Cancel now comes before Send Request.
    EXPECT_EQ(walkByTab(field, 6, true).reached,
              (QStringList{"addFriend_field_emailOrCode", "addFriend_button_cancel", "addFriend_button_sendRequest"}));
}

INSTANTIATE_TEST_SUITE_P(Modes, AddFriendByKeyboard, everyMode(), modeName);

} // namespace
