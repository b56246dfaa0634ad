// Draws the project settings sheet into PNG files for looking at, when
// MK_PROJECT_SHOTS names a folder; skipped otherwise. The whole form is
// drawn at once, taller than the sheet, so every section is in one picture.
#include "ProjectSettingsWorld.h"
#include "ui/projects/ProjectSettingsSheet.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QDir>
#include <QScrollArea>
#include <QTest>

namespace mk::test {
namespace {

class ProjectSettingsShotsTest : public ProjectSettingsWorld {
protected:
    // The folder check comes before the base set-up, and GTEST_SKIP returns at once, so a skipped
    // run never builds the fixture's stores.
    void SetUp() override
    {
        folder = qEnvironmentVariable("MK_PROJECT_SHOTS");
        if (folder.isEmpty())
            GTEST_SKIP() << "MK_PROJECT_SHOTS is not set";
        ProjectSettingsWorld::SetUp();
    }

    // Saves two pictures per call: the sheet as the user sees it under `name`, and the unrolled
    // form under `name` plus "-form".
    void shoot(const Project& p, AppearanceMode mode, const QString& name, bool kanban)
    {
        ProjectSettingsSheet::Services s;
        s.model = services();
        ProjectSettingsSheet sheet(std::move(s), p.id, p);
        setEnvironmentAppearanceMode(&sheet, mode);
        if (kanban)
            sheet.model().setDefaultView(ProjectViewMode::kanban);
        sheet.show();
        // An ASSERT in a helper returns from the helper alone, so after a failure here the test
        // body still goes on to its next picture.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
        settle(80);
        sheet.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
        auto* scroll = sheet.findChild<QScrollArea*>();
        QWidget* form = scroll->widget();
        // At the viewport's width and its full hinted height the form is no longer cut off by the
        // scroll area, so one grab takes in every section.
        form->resize(scroll->viewport()->width(), form->sizeHint().height());
        settle(40);
        form->grab().save(QDir(folder).filePath(name + QStringLiteral("-form.png")));
    }

    QString folder;
};

TEST_F(ProjectSettingsShotsTest, Sheets)
{
    putGroup(QStringLiteral("Errands"), 1);
    const Project shared = sharedWith(QStringLiteral("garden"), {QStringLiteral("bob"), QStringLiteral("carol")});
    // A copy of the delivered record, so the update keeps its sharing fields and changes just the
    // ones set below.
    Project dark = shared;
    dark.name = QStringLiteral("Garden plans");
    dark.color = QStringLiteral("green");
    dark.icon = QStringLiteral("leaf.fill");
    dark.defaultView = ProjectViewMode::kanban;
    dark.kanbanColumns = {QStringLiteral("todo"), QStringLiteral("inProgress"), QStringLiteral("review"),
                          QStringLiteral("done")};
    store().updateProject(dark);
    waitFor([&] { return listed(store(), dark.id) && listed(store(), dark.id)->name == dark.name; }, "renamed");
    // No switch to kanban is needed here, as the stored record already has it as its default view.
    shoot(*listed(store(), dark.id), AppearanceMode::dark, QStringLiteral("settings-shared-owner-dark"), false);
    const Project plain = putListed(QStringLiteral("plain"), 3);
    shoot(plain, AppearanceMode::light, QStringLiteral("settings-plain-light"), false);
    shoot(plain, AppearanceMode::medium, QStringLiteral("settings-plain-medium"), true);
}

} // namespace
} // namespace mk::test
