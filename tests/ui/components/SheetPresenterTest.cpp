// Sheets as the window manager sees them: dialogs of the window that opened
// them, each under its own title, with no minimise or maximise button.
#include "support/WaitUntil.h"
#include "ui/components/SheetBar.h"
#include "ui/components/SheetPresenter.h"

#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace mk::test {
namespace {

void expectDialogOf(QDialog* sheet, QWidget* window, const QString& title)
{
    EXPECT_EQ(sheet->windowType(), Qt::Dialog);
    EXPECT_EQ(sheet->parentWidget(), window);
    EXPECT_EQ(sheet->windowTitle(), title);
    const Qt::WindowFlags flags = sheet->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
}

TEST(SheetPresenter, ASheetIsATitledDialogOfItsWindow)
{
    QWidget window;
    window.resize(600, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* inner = new QWidget(&window);

    // Titled by its bar when it names no title of its own.
    QPointer<QDialog> barred = new QDialog;
    auto* column = new QVBoxLayout(barred);
    column->addWidget(new SheetBar(QStringLiteral("Smart Input"), {}, {}, QStringLiteral("Done"),
                                   QStringLiteral("sheet_button_done"), barred));
    SheetPresenter::windowModal().presentSheet(barred, inner);
    MK_TRY_VERIFY(barred->isVisible());
    expectDialogOf(barred, &window, QStringLiteral("Smart Input"));
    barred->close();
    MK_TRY_VERIFY(!barred);

    // Its own title stays.
    QPointer<QDialog> titled = new QDialog;
    titled->setWindowTitle(QStringLiteral("Edit Task"));
    SheetPresenter::windowModal().presentSheet(titled, &window);
    MK_TRY_VERIFY(titled->isVisible());
    expectDialogOf(titled, &window, QStringLiteral("Edit Task"));
    titled->close();
    MK_TRY_VERIFY(!titled);
}

} // namespace
} // namespace mk::test
