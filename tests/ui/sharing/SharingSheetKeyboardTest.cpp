// The sharing overview with the keyboard alone, in every mode.
#include "SharingScreenWorld.h"
#include "ui/EveryMode.h"
#include "ui/KeyboardWalk.h"
#include "ui/sharing/ShareManagementView.h"
#include "ui/theme/ThemeEnvironment.h"

#include <ostream>

namespace mk::test {
namespace {

class SharingSheetByKeyboard : public SharingScreenWorld, public ::testing::WithParamInterface<ModeCase> {};

// Done, then each card as the list shows it, the Inbox's last, with an
// opened card's Add User right under its header; the scrolling frame takes
// no stop of its own. Shift+Tab walks back the same way.
TEST_P(SharingSheetByKeyboard, TabWalksTheCardsInReadingOrderWithTheRingOnEachControl)
{
    putListed(QStringLiteral("garden"), 2);
    putListed(QStringLiteral("attic"), 1);
    auto view = showScreen(std::make_unique<ShareManagementView>(sharing(*alice)));
    setEnvironmentAppearanceMode(view.get(), GetParam().mode);
    click(named(*view, "shareManagement_button_expandProject_garden"));
    auto* done = view->findChild<QWidget*>(QStringLiteral("shareManagement_button_done"));
    ASSERT_TRUE(done);
    done->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done->hasFocus(); }));

    const QStringList order{"shareManagement_button_done", "shareManagement_button_expandProject_attic",
                            "shareManagement_button_expandProject_garden", "shareManagement_button_addUser_garden",
                            "shareManagement_button_expandInbox"};
    const KeyboardWalk forth = walkByTab(done, int(order.size()) + 4);
    EXPECT_EQ(forth.reached, order);
    EXPECT_EQ(forth.withoutRing, QStringList{});
    QStringList backwards{order.first()};
    for (qsizetype i = order.size() - 1; i > 0; --i)
        backwards << order[i];
    EXPECT_EQ(walkByTab(done, int(order.size()) + 4, true).reached, backwards);
}

INSTANTIATE_TEST_SUITE_P(Modes, SharingSheetByKeyboard, everyMode(), modeName);

} // namespace
} // namespace mk::test
