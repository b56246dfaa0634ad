/*
 * Opens a main window built without any services and checks its title and that its placeholder
 * label can be found.
 */
#include "support/UiDriver.h"
#include "ui/shell/MainWindow.h"

#include <gtest/gtest.h>

TEST(MainWindow, OpensTitledMarrowick)
{
    mk::MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Marrowick"));
    mk::test::UiDriver ui(&window);
    EXPECT_NE(ui.find(QStringLiteral("mainWindow_label_placeholder")), nullptr);
}
