#include "../EveryMode.h"
#include "KanbanWorld.h"
#include "ui/projects/KanbanBoardView.h"
#include "ui/projects/KanbanCard.h"
#include "ui/projects/ProjectDetailView.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QPixmapCache>
#include <QTest>

namespace mk::test {
namespace {

// A project's board screen whose mode changes while it is shown draws what
// the same screen opened in that mode draws: nothing the board keeps drawn
// (card and column shapes, icons, style sheets) still shows the old mode.
class ProjectBoardLookTest : public KanbanWorld, public ::testing::WithParamInterface<ModeCase> {
protected:
    void SetUp() override
    {
        KanbanWorld::SetUp();
        Project p = board("p1", KanbanColumnNames::defaultColumns());
        p.defaultView = ProjectViewMode::kanban;
        putProject(p);
        MKTask dated = task("dated", "p1", QStringLiteral("todo"));
        dated.dueDate = now();
        putOwn(dated);
        putOwn(task("plain", "p1", QStringLiteral("todo"), 1));
        putOwn(task("doing", "p1", QStringLiteral("inProgress")));
        putOwn(task("done", "p1", QStringLiteral("done"), 0, true));
        waitForTasks(store(), "p1", 4);
    }

    std::unique_ptr<ProjectDetailView> open(AppearanceMode mode)
    {
        ProjectDetailView::Services s;
        s.rows.store = alice->store.get();
        s.rows.settings = alice->settings.get();
        s.rows.sheets = &sheets;
        s.rows.editor = &editor;
        s.rows.scheduler = &scheduler;
        s.rows.clock = &cloud->clock();
        s.makeBoard = [rows = s.rows](const QString& id, QWidget* parent) {
            return new KanbanBoardView({rows, nullptr}, id, parent);
        };
        auto view = std::make_unique<ProjectDetailView>(std::move(s), QStringLiteral("p1"), QStringLiteral("Board"));
        setEnvironmentAppearanceMode(view.get(), mode);
        view->resize(1100, 640);
        view->show();
        view->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->findChild<KanbanCard*>() != nullptr; }));
        settle();
        return view;
    }

    static void settle()
    {
        // Parts that follow a mode change once the change has reached
        // every widget do so from the event queue.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    static QImage drawn(QWidget& view) { return view.grab().toImage().convertToFormat(QImage::Format_ARGB32); }

    RecordingSheetPresenter sheets;
    RecordingEditorPresenter editor;
    ManualScheduler scheduler;
};

TEST_P(ProjectBoardLookTest, AModeChangeWhileShownDrawsWhatOpeningInThatModeDraws)
{
    const AppearanceMode target = GetParam().mode;
    for (AppearanceMode from : allAppearanceModes()) {
        if (from == target)
            continue;
        // Each screen starts from nothing drawn before: what the first one
        // drew must not stand in for what the second should.
        QPixmapCache::clear();
        QImage changed;
        QImage before;
        {
            auto view = open(from);
            before = drawn(*view);
            setEnvironmentAppearanceMode(view.get(), target);
            settle();
            changed = drawn(*view);
        }
        QPixmapCache::clear();
        auto fresh = open(target);
        const QImage expected = drawn(*fresh);
        EXPECT_NE(before, expected) << rawValue(from).toStdString() << " looks like the target mode already";
        EXPECT_EQ(changed, expected) << "from " << rawValue(from).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ProjectBoardLookTest, everyMode(), modeName);

} // namespace
} // namespace mk::test
