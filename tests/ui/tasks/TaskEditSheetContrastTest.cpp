/*
 * Opens the real task editor once for each mode and measures the contrast of the toggles that are
 * showing and off. The fixture swaps the application's style before the sheet is made and restores
 * it once the sheet is deleted, so later tests in the process get the former style back. Theme and
 * mode are set on the sheet before it is shown.
 */
#include "support/AnsweringConfirmationPresenter.h"
#include "support/ComponentFakes.h"
#include "testkit/platform/RecordingDesktop.h"
#include "ui/ControlContrast.h"
#include "ui/EveryMode.h"
#include "ui/components/FormToggle.h"
#include "ui/components/ThemedScrollBarStyle.h"
#include "ui/tasks/TaskEditSheet.h"
#include "ui/tasks/TasksFixture.h"

#include <QApplication>
#include <QScrollArea>
#include <QStyleFactory>
#include <QTest>

namespace mk::test {
namespace {

// Every unticked toggle of the editor ("Has due time", "Repeats", ...)
// stands at least 3:1 against the sheet behind it, in every mode, under the
// style the app installs.
class TaskEditSheetContrastTest : public TasksFixture, public ::testing::WithParamInterface<ModeCase> {
protected:
    void SetUp() override
    {
        TasksFixture::SetUp();
        // Only the name is kept, because setStyle() takes charge of style objects and may delete
        // the old one; TearDown builds a fresh style from it.
        m_previousStyle = QApplication::style()->name();
        QApplication::setStyle(new ThemedScrollBarStyle);
    }
    void TearDown() override
    {
        // Deleting null does nothing, so this also works when a test stops before making the
        // sheet.
        delete sheet;
        QApplication::setStyle(QStyleFactory::create(m_previousStyle));
        TasksFixture::TearDown();
    }

    RecordingDesktop desktop;
    AnsweringConfirmationPresenter confirmations;
    RecordingSheetPresenter sheets;
    TaskEditSheet* sheet = nullptr;

private:
    QString m_previousStyle;
};

TEST_P(TaskEditSheetContrastTest, UntickedTogglesStandOutFromTheSheet)
{
    MKTask t = task("t1", "Call the plumber");
    t.dueDate = day(1);
    add({t});
    TaskEditSheet::Services services{&store(), &settings(), &cloud->clock(), &desktop, &confirmations, &sheets};
    sheet = new TaskEditSheet(services, *published("t1"), false);
    setEnvironmentTheme(sheet, AppTheme::stellar);
    setEnvironmentAppearanceMode(sheet, GetParam().mode);
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    sheet->setFocus();

    QStringList measured;
    for (FormToggle* toggle : sheet->findChildren<FormToggle*>()) {
        if (!toggle->isVisible() || toggle->isChecked())
            continue;
        measured << toggle->text();
        // Measured where it shows: scrolled into the sheet's view.
        if (auto* scroll = sheet->findChild<QScrollArea*>())
            scroll->ensureWidgetVisible(toggle);
        EXPECT_GE(indicatorContrast(toggle), 3.0) << toggle->text().toStdString();
    }
    // The loop skips hidden and ticked toggles and would pass having measured none. These two
    // names prove that it measured something.
    EXPECT_TRUE(measured.contains(QStringLiteral("Has due time"))) << measured.join(", ").toStdString();
    EXPECT_TRUE(measured.contains(QStringLiteral("Repeats"))) << measured.join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Modes, TaskEditSheetContrastTest, everyMode(), modeName);

} // namespace
} // namespace mk::test
