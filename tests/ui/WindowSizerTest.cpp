/*
 * Checks how a window's size is worked out and then applied for the sign-in and app phases. The
 * first two tests pass fixed rectangles to the sizing functions. The last two show real windows,
 * run the event loop so the sizer can act, and compare with the target for the screen the window
 * is on.
 */
#include "ui/components/WindowSizer.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using mk::WindowSizePhase;

// On the 1024 by 600 area the app phase takes the whole area, while sign-in keeps its width and
// drops to 552 high. An empty area yields the full sign-in size.
TEST(WindowSizer, TargetContentSizeByPhaseAndWorkArea)
{
    struct Case {
        QRect area;
        WindowSizePhase phase;
        QSize want;
    } cases[] = {
        {{0, 0, 1440, 875}, WindowSizePhase::signIn, {520, 640}},
        {{0, 0, 1440, 875}, WindowSizePhase::app, {1100, 740}},
        {{0, 0, 1024, 600}, WindowSizePhase::signIn, {520, 552}},
        {{0, 0, 1024, 600}, WindowSizePhase::app, {1024, 600}},
        {{0, 0, 0, 0}, WindowSizePhase::signIn, {520, 640}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mk::targetContentSize(c.area, c.phase), c.want) << c.area.width() << "x" << c.area.height();
}

// The title bar adds 28 to 740 of content, giving 768. Centring leaves (1440 - 1100) / 2 = 170 and
// (875 - 768) / 2 = 53.5, cut to 53.
TEST(WindowSizer, FrameIsCentredAndClampedIntoTheWorkArea)
{
    const QMargins titleBar(0, 28, 0, 0);
    // Centred on a secondary screen's area, title bar included.
    EXPECT_EQ(mk::sizedWindowFrame({1440, 0, 1440, 875}, {800, 500}, titleBar, WindowSizePhase::app),
              QRect(1440 + 170, 53, 1100, 768));
    // Within a pixel of the target: left alone.
    EXPECT_EQ(mk::sizedWindowFrame({0, 0, 1440, 875}, {1100, 740}, titleBar, WindowSizePhase::app), std::nullopt);
    // A frame that would be taller than the area: the content gives way, so
    // the title bar and the bottom edge stay on the screen.
    EXPECT_EQ(mk::sizedWindowFrame({0, 25, 1024, 600}, {800, 500}, titleBar, WindowSizePhase::app),
              QRect(0, 25, 1024, 600));
}

TEST(WindowSizer, ResizesItsWindowOnceShownAndNothingOutsideOne)
{
    auto* lone = new mk::OnboardingWindowSizer(WindowSizePhase::app);
    lone->show();
    QTest::qWait(0);
    EXPECT_EQ(lone->size(), QSize(0, 0));
    delete lone;

    QWidget window;
    window.resize(300, 200);
    // The parent window owns this sizer and deletes it, unlike the lone one above.
    new mk::OnboardingWindowSizer(WindowSizePhase::signIn, &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(0);
    const QRect area = window.screen()->availableGeometry();
    EXPECT_EQ(window.size(), mk::targetContentSize(area, WindowSizePhase::signIn));
}

TEST(WindowSizer, SizesTheContentBelowAMenuBarInsideTheWindow)
{
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("File"));
    auto* content = new QWidget;
    window.setCentralWidget(content);
    new mk::OnboardingWindowSizer(WindowSizePhase::signIn, content);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(0);
    const QSize target = mk::targetContentSize(window.screen()->availableGeometry(), WindowSizePhase::signIn);
    // The target is the central widget's size, so the window is taller by the menu bar, added as
    // the top margin.
    EXPECT_EQ(window.size(), target.grownBy({0, window.menuBar()->sizeHint().height(), 0, 0}));
}

} // namespace
