/*
 * Checks how a button's brightness, opacity and scale answer hover and press, first as a plain
 * function of two amounts and then through events sent to a shown button. The events follow a
 * pointer's order, enter, press, release and leave, and each step relies on the state the one
 * before it left.
 */
#include "ui/components/InteractiveButtonStyle.h"

#include <QEnterEvent>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(InteractiveButtonStyle, LookAtRestHoverAndPress)
{
    // At rest the look is neutral: no added brightness, full opacity and full scale.
    EXPECT_EQ(mk::interactiveButtonLook(0, 0), (mk::InteractiveButtonLook{0, 1, 1}));
    const mk::InteractiveButtonLook both = mk::interactiveButtonLook(1, 1);
    EXPECT_DOUBLE_EQ(both.brightness, 0.04);
    EXPECT_DOUBLE_EQ(both.opacity, 0.72);
    EXPECT_DOUBLE_EQ(both.scale, 0.985);
}

TEST(InteractiveButtonStyle, FollowsHoverAndPressWithThePointingHand)
{
    QPushButton button(QStringLiteral("Go"));
    button.resize(80, 30);
    auto* style = mk::InteractiveButtonStyle::apply(&button);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), button.mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(&button, &enter);
    QCoreApplication::sendEvent(&button, &enter); // a second enter changes nothing
    EXPECT_TRUE(style->isHovered());
    EXPECT_DOUBLE_EQ(style->targetLook().brightness, 0.04);

    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(2, 2)); // an empty corner still counts
    EXPECT_TRUE(style->isPressed());
    EXPECT_DOUBLE_EQ(style->targetLook().opacity, 0.72);
    EXPECT_DOUBLE_EQ(style->targetLook().scale, 0.985);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(2, 2));
    // Only the press has ended here; the pointer is still over the button until the leave event
    // below.
    EXPECT_EQ(style->targetLook().opacity, 1);

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(style->isHovered());
    EXPECT_EQ(style->targetLook(), mk::InteractiveButtonLook{});
    // Drawing with the effect on does not fail.
    EXPECT_FALSE(button.grab().isNull());
}

} // namespace
