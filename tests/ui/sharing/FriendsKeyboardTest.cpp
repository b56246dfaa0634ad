#include "FriendsWorld.h"
#include "ui/components/RoundIconButton.h"
#include "ui/sharing/FriendsListRows.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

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
    putRequest("rBA", "bob", "alice");
    putRequest("rAC", "alice", "carol");
    showScreen();
    ASSERT_TRUE(eventually([&] { return screen->receivedRow("rBA") && screen->sentRow("rAC"); }));
    auto* add = screen->findChild<QWidget*>(QStringLiteral("friendsList_button_addFriend"));
    ASSERT_TRUE(add);
    add->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return add->hasFocus(); }));

    ReceivedRequestRow* received = screen->receivedRow("rBA");
    SentRequestRow* sent = screen->sentRow("rAC");
    const QList<QWidget*> expected{add, received->acceptButton(), received->declineButton(), sent->cancelButton(), add};
    QList<QWidget*> reached{QApplication::focusWidget()};
    for (qsizetype i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << QApplication::focusWidget();
    }
    QStringList names;
    for (QWidget* w : reached)
        names << (w ? w->objectName() + QLatin1Char('/') + w->accessibleName() : QStringLiteral("(nothing)"));
    EXPECT_EQ(reached, expected) << names.join(QStringLiteral(", ")).toStdString();
}

} // namespace
