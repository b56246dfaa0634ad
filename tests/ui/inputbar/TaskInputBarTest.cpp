#include "InputBarFakes.h"
#include "platform/Settings.h"
#include "store/WriteTest.h"
#include "support/UiDriver.h"
#include "ui/components/HexColor.h"
#include "ui/components/NLChip.h"
#include "ui/components/ThemeEnvironment.h"
#include "ui/inputbar/TaskInputBar.h"
#include "ui/shell/MacNavModel.h"

#include <QLineEdit>
#include <QToolButton>
#include <gtest/gtest.h>

namespace mk::test {
namespace {

QList<NLChip*> chipsOf(QWidget* root)
{
    QList<NLChip*> out;
    for (NLChip* c : root->findChildren<NLChip*>(QString(NLChip::kIdentifier)))
        if (c->isVisibleTo(root))
            out.append(c);
    return out;
}

QStringList labelsOf(QWidget* root)
{
    QStringList out;
    for (NLChip* c : chipsOf(root))
        out << c->chip().label;
    return out;
}

class TaskInputBarWidgetTest : public ::testing::Test {
protected:
    TimeZonePin zone{QStringLiteral("Europe/Berlin")};
    Settings settings;
    FakeInputBarStore store;
    ManualScheduler scheduler;
    MacNavModel nav;
};

TEST_F(TaskInputBarWidgetTest, TypingShowsChipsThatAClickDismisses)
{
    TaskInputBar bar({&store, &settings, nullptr, &scheduler, &nav}, std::nullopt);
    bar.resize(600, 200);
    bar.show();
    QTest::keyClicks(bar.field(), QStringLiteral("Call mom at 5pm tomorrow !!"));
    UiDriver::settle();
    EXPECT_EQ(labelsOf(&bar), (QStringList{QStringLiteral("Medium"), QStringLiteral("5 PM"), QStringLiteral("Tomorrow")}));
    for (NLChip* c : chipsOf(&bar)) {
        EXPECT_EQ(c->objectName(), QStringLiteral("component_chip_nlKeyword"));
        EXPECT_EQ(c->accessibleName(), QStringLiteral("component_chip_nlKeyword"));
        EXPECT_TRUE(c->isDismissable());
    }

    // A click on the chip's label dismisses it, once.
    NLChip* medium = chipsOf(&bar).first();
    QTest::mouseClick(medium, Qt::LeftButton, {}, QPoint(medium->width() / 2, medium->height() / 2));
    UiDriver::settle();
    EXPECT_EQ(labelsOf(&bar), (QStringList{QStringLiteral("5 PM"), QStringLiteral("Tomorrow")}));
    EXPECT_EQ(bar.model().dismissedKeywords(), QSet<QString>{QStringLiteral("!!")});
}

TEST_F(TaskInputBarWidgetTest, TheImpliedDayChipIsAnInertLabel)
{
    TaskInputBar bar({&store, &settings, nullptr, &scheduler, &nav}, std::nullopt);
    bar.show();
    QTest::keyClicks(bar.field(), QStringLiteral("Call at 5pm"));
    UiDriver::settle();
    NLChip* today = chipsOf(&bar).last();
    ASSERT_EQ(today->chip().label, QStringLiteral("Today"));
    EXPECT_FALSE(today->isDismissable());
    EXPECT_TRUE(today->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(today->objectName(), QStringLiteral("component_chip_nlKeyword"));
}

TEST_F(TaskInputBarWidgetTest, ChipColoursFollowTheModeAndTheme)
{
    QWidget host;
    setEnvironmentTheme(&host, AppTheme::mars);
    setEnvironmentAppearanceMode(&host, AppearanceMode::medium);
    NLChipInfo info{Uuid::random(), QStringLiteral("\U0001F4C5"), QStringLiteral("Tomorrow"), NLChipCategory::date,
                    QStringLiteral("tomorrow")};
    auto* chip = new NLChip(info, [] {}, &host);
    const QColor accent = colorFromHex(palette(AppTheme::mars).accent);
    EXPECT_EQ(chip->tint(), QColor(Qt::white));
    EXPECT_NEAR(chip->crossColor().alphaF(), 0.6, 0.01);
    EXPECT_EQ(chip->fillColor().rgb(), accent.rgb());
    EXPECT_NEAR(chip->fillColor().alphaF(), 0.15, 0.01);
    setEnvironmentAppearanceMode(&host, AppearanceMode::dark);
    EXPECT_EQ(chip->tint(), accent);

    // A long label stays on one line, cut short.
    info.label = QString(200, QLatin1Char('x'));
    NLChip longChip(info);
    longChip.resize(120, longChip.sizeHint().height());
    EXPECT_TRUE(longChip.shownLabel().endsWith(QChar(0x2026)));
}

TEST_F(TaskInputBarWidgetTest, ThePickerShowsPillsAndTheBarHidesWhereAddingIsRefused)
{
    store.setProjects({QStringLiteral("R&D"), QStringLiteral("Work")});
    TaskInputBar bar({&store, &settings, nullptr, &scheduler, &nav}, std::nullopt);
    bar.show();
    QTest::keyClicks(bar.field(), QStringLiteral("Plan #d"));
    UiDriver::settle();
    QList<QToolButton*> pills = bar.findChildren<QToolButton*>(QStringLiteral("inputBarProjectPill"));
    ASSERT_EQ(pills.size(), 1);
    EXPECT_EQ(pills[0]->text(), QStringLiteral("R&&D")) << "the name is shown as typed, not as a mnemonic";
    ASSERT_EQ(bar.findChildren<QToolButton*>(QStringLiteral("inputBarCreatePill")).size(), 1);
    QTest::mouseClick(pills[0], Qt::LeftButton);
    UiDriver::settle();
    EXPECT_EQ(bar.field()->text(), QStringLiteral("Plan"));
    EXPECT_EQ(bar.model().selectedProjectId(), QStringLiteral("p-R&D"));

    store.rights[QStringLiteral("p-Work")] = SharingPermissions::viewOnly();
    TaskInputBar refused({&store, &settings, nullptr, &scheduler, &nav}, QStringLiteral("p-Work"));
    refused.show();
    UiDriver::settle();
    EXPECT_FALSE(refused.field()->isVisibleTo(&refused));
}

class TaskInputBarStoreTest : public WriteTest {};

TEST_F(TaskInputBarStoreTest, ReturnAddsTheTypedTaskToTheStore)
{
    Session& ann = listening(QStringLiteral("ann"));
    FirestoreInputBarStore adapter(*ann.store);
    TaskInputBar bar({&adapter, ann.settings.get(), &cloud->clock(), nullptr, nullptr}, std::nullopt);
    bar.show();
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
    EXPECT_TRUE(stored(QStringLiteral("mk_users/ann/tasks/") + t.id).has_value());
}

TEST_F(TaskInputBarStoreTest, ANewTagCreatesItsProjectAndFilesTheTaskThere)
{
    Session& ann = listening(QStringLiteral("ann"));
    FirestoreInputBarStore adapter(*ann.store);
    TaskInputBar bar({&adapter, ann.settings.get(), &cloud->clock(), nullptr, nullptr}, std::nullopt);
    bar.show();
    QTest::keyClicks(bar.field(), QStringLiteral("Plan trip #Holidays"));
    QTest::keyClick(bar.field(), Qt::Key_Return);
    settle();
    ASSERT_EQ(ann.store->projects().size(), 1);
    const Project& project = ann.store->projects()[0];
    EXPECT_EQ(project.name, QStringLiteral("Holidays"));
    EXPECT_TRUE(stored(QStringLiteral("mk_users/ann/projects/") + project.id).has_value());
    ASSERT_EQ(ann.store->tasks().size(), 1);
    EXPECT_EQ(ann.store->tasks()[0].projectId, project.id);
    EXPECT_EQ(ann.store->tasks()[0].title, QStringLiteral("Plan trip"));
}

TEST_F(TaskInputBarStoreTest, AProjectWithoutTheAddRightRefusesTheTaskAndKeepsTheText)
{
    Session& ann = listening(QStringLiteral("ann"));
    shareProject(QStringLiteral("team"), {{QStringLiteral("ann"), SharingPermissions::viewOnly()}});
    settle();
    ASSERT_EQ(ann.store->projects().size(), 1);
    FirestoreInputBarStore adapter(*ann.store);

    TaskInputBar projectBar({&adapter, ann.settings.get(), &cloud->clock(), nullptr, nullptr}, QStringLiteral("team"));
    projectBar.show();
    settle();
    EXPECT_FALSE(projectBar.field()->isVisibleTo(&projectBar)) << "no bar where the user may not add";

    TaskInputBar bar({&adapter, ann.settings.get(), &cloud->clock(), nullptr, nullptr}, std::nullopt);
    bar.show();
    QTest::keyClicks(bar.field(), QStringLiteral("Report #team"));
    QTest::keyClick(bar.field(), Qt::Key_Return);
    settle();
    EXPECT_EQ(bar.field()->text(), QStringLiteral("Report #team"));
    EXPECT_EQ(bar.model().selectedProjectId(), QStringLiteral("team"));
    EXPECT_TRUE(bar.model().isInputFocused());
    EXPECT_EQ(ann.store->permissionError(),
              QStringLiteral("You don't have permission to add tasks to this project."));
    EXPECT_TRUE(ann.store->tasks().isEmpty());
}

} // namespace
} // namespace mk::test
