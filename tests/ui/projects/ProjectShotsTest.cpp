// Draws the project list's screens with seeded data into PNG files for
// looking at, when MK_PROJECT_SHOTS names a folder; skipped otherwise.
#include "ProjectListWorld.h"
#include "support/AnsweringConfirmationPresenter.h"
#include "ui/projects/NewProjectView.h"
#include "ui/projects/ProjectListView.h"
#include "ui/projects/ReorderMenuButton.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>

namespace mk::test {
namespace {

class ProjectShotsTest : public ProjectListWorld {
protected:
    // Reads the folder first, so that without it the test is skipped before any store is built or
    // seeded.
    void SetUp() override
    {
        folder = qEnvironmentVariable("MK_PROJECT_SHOTS");
        if (folder.isEmpty())
            GTEST_SKIP() << "MK_PROJECT_SHOTS is not set";
        ProjectListWorld::SetUp();
    }

    // Lets pending events run before the grab, so that layout and late store updates are in the
    // picture.
    void save(QWidget* w, const QString& name)
    {
        settle(80);
        w->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }

    // Shows a list view pinned to one tab. Its services are raw pointers into Alice's user and
    // this fixture's presenters, so the view has to be destroyed before the fixture; the test
    // keeps it in a local for that reason.
    std::unique_ptr<ProjectListView> view(const QString& mode, AppearanceMode appearance)
    {
        ProjectListView::Services s;
        s.model = {alice->store.get(), alice->share.get(), nullptr, alice->settings.get(), &cloud->clock()};
        s.rows.store = alice->store.get();
        s.rows.settings = alice->settings.get();
        s.rows.sheets = &sheets;
        s.alerts = &alerts;
        s.confirmations = &confirmations;
        auto v = std::make_unique<ProjectListView>(std::move(s), mode);
        setEnvironmentAppearanceMode(v.get(), appearance);
        v->resize(760, 1000);
        v->show();
        return v;
    }

    // Writes the records straight to the backend and returns once the main lists have reached the
    // store, so views created afterwards open with content.
    void seed()
    {
        // The pair id serves as both document name and `id` field, so both come from the same call
        // and cannot drift apart.
        for (const auto& [uid, name] : {std::pair{"bob", "Bob Baker"}, std::pair{"carol", "carol Chen"}})
            put(QStringLiteral("mk_friends/") + Friend::pairId("alice", uid),
                {{"id", Friend::pairId("alice", uid)},
                 {"userIds", docdb::Array{"alice", uid}},
                 {"user1Id", "alice"},
                 {"user2Id", uid},
                 {"user1Name", "Alice"},
                 {"user2Name", name},
                 {"user2Email", QString::fromLatin1(uid) + "@example.com"},
                 {"requestId", "old"}});
        put("mk_friend_requests/r1", request("r1", "Dana", "alice"));
        putGroup("Home", 1);
        putGroup("Work", 2);
        const QList<std::tuple<QString, QString, QString, QString>> projects{
            {"garden", "Garden", "leaf.fill", "green"},
            {"trip", "Trip to Japan", "airplane", "teal"},
            {"house", "House chores", "house.fill", "orange"},
            {"launch", "Product launch", "megaphone.fill", "#AF52DE"},
            {"reading", "Reading list", "books.vertical.fill", ""}};
        int i = 0;
        for (const auto& [id, name, icon, color] : projects) {
            // The index picks place and group: 0 and 1 get no group, 2 and 3 go to Home, 4 goes to
            // Work. The order i % 2 then restarts at 0 in each group, so "house" (2) is first in
            // Home and "launch" (3) is second.
            Project p = project(id, i % 2, i < 2 ? std::nullopt : std::optional<QString>(i < 4 ? "Home" : "Work"));
            p.name = name;
            p.icon = icon;
            // An empty string in the table means the project keeps the colour it was created with.
            if (!color.isEmpty())
                p.color = color;
            // Sharing is faked by setting the two fields on the record, which is enough for a
            // picture and needs no second signed-in user.
            if (id == "trip") {
                p.isShared = true;
                p.memberIds = QStringList{"alice", "bob"};
            }
            putProject(p);
            // Gives the rows different counts: 2 tasks for "garden" (i = 0) up to 6 for "reading"
            // (i = 4).
            for (int k = 0; k < 2 + i; ++k)
                putTask("mk_users/alice/tasks/", id + QString::number(k), id);
            ++i;
        }
        // Tasks without a project id, so that the Inbox row has a count of its own.
        for (int k = 0; k < 4; ++k)
            putTask("mk_users/alice/tasks/", "inbox" + QString::number(k), std::nullopt);
        MKNote note = makeNote("n1", "Packing ideas", 0, now());
        note.projectId = QStringLiteral("garden");
        put("mk_users/alice/notes/n1", note.toFirestoreData());
        putTemplateGroup("Trips", 1);
        TaskTemplate t = makeTemplate("weekend", "Weekend away", 0, now());
        t.groupId = QStringLiteral("Trips");
        t.icon = QStringLiteral("suitcase.fill");
        t.items = {TemplateItem{"a", "Passport", 0}, TemplateItem{"b", "Charger", 1}};
        put("mk_users/alice/templates/weekend", t.toFirestoreData());
        waitFor(
            [&] {
                return store().regularProjects().size() == 5 && store().templates().size() == 1 &&
                       store().friends().size() == 2 && store().pendingFriendRequests().size() == 1;
            },
            "seed");
    }

    QString folder;
    RecordingSheetPresenter sheets;
    RecordingAlertPresenter alerts;
    AnsweringConfirmationPresenter confirmations;
};

TEST_F(ProjectShotsTest, DrawsTheScreens)
{
    // Seeded once for the whole test. The list pictures come before the new-project loop, which
    // adds projects to the same store and would otherwise change them.
    seed();
    for (AppearanceMode mode : {AppearanceMode::medium, AppearanceMode::dark, AppearanceMode::light}) {
        auto v = view(ProjectListModel::kProjects, mode);
        save(v.get(), QStringLiteral("projects-%1").arg(rawValue(mode)));
        auto t = view(ProjectListModel::kTemplates, mode);
        save(t.get(), QStringLiteral("templates-%1").arg(rawValue(mode)));
    }
    {
        auto v = view(ProjectListModel::kProjects, AppearanceMode::medium);
        // QList::value gives a null pointer when there are fewer than three buttons, which the
        // next line turns into a clear failure.
        auto* menu = v->findChildren<ReorderMenuButton*>().value(2);
        ASSERT_NE(menu, nullptr);
        menu->refreshMenu();
        menu->menu()->popup(menu->mapToGlobal(QPoint(0, 28)));
        settle(80);
        // The popup is a window of its own and is not part of the view's grab, so it is grabbed
        // apart and painted on at its own position, mapped from screen to view coordinates.
        QPixmap shot = v->grab();
        QPainter p(&shot);
        p.drawPixmap(v->mapFromGlobal(menu->menu()->pos()), menu->menu()->grab());
        // The painter must let go of the pixmap before it is saved.
        p.end();
        shot.save(QDir(folder).filePath(QStringLiteral("projects-reorder-menu.png")));
        menu->menu()->close();
    }
    for (AppearanceMode mode : allAppearanceModes()) {
        NewProjectView sheet({alice->store.get(), alice->share.get(), nullptr, &cloud->clock()});
        setEnvironmentAppearanceMode(&sheet, mode);
        sheet.show();
        // Typed as key events, so the name reaches the model through the field, as it does for a
        // user.
        QTest::keyClicks(sheet.nameField(), QStringLiteral("Dog walking"));
        sheet.model().setSelectedColor(QStringLiteral("teal"));
        save(&sheet, QStringLiteral("new-project-%1").arg(rawValue(mode)));
        // The colour and group sections, below the fold.
        if (auto* form = qobject_cast<QScrollArea*>(sheet.findChild<QStackedWidget*>()->currentWidget())) {
            // Moves to the very end of the form; the first picture showed its top.
            form->verticalScrollBar()->setValue(form->verticalScrollBar()->maximum());
            save(&sheet, QStringLiteral("new-project-colors-%1").arg(rawValue(mode)));
        }
        sheet.model().setSelectedIcon(QStringLiteral("pawprint.fill"));
        sheet.model().createProject();
        save(&sheet, QStringLiteral("new-project-share-%1").arg(rawValue(mode)));
        // Takes whichever friend the store lists first. The seed waited for two friends, so the
        // list is not empty.
        const Friend bob = store().friends().first();
        sheet.model().addFriendToProject(bob);
        // Adding a friend finishes later than the call, so the last picture waits until the model
        // reports it.
        ASSERT_TRUE(spinUntil([&] { return sheet.model().isAdded(bob); }));
        save(&sheet, QStringLiteral("new-project-added-%1").arg(rawValue(mode)));
    }
}

} // namespace
} // namespace mk::test
