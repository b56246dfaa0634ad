// Draws the friends screen and its sheets into PNG files, for looking at:
// a seeded store over the embedded backend, the real widgets, one picture
// per state and appearance.
//
//   screenshots friends <folder>
#include "models/Friend.h"
#include "sharing/FriendRequestService.h"
#include "sharing/ShareService.h"
#include "support/ScreenShots.h"
#include "support/ShotWorld.h"
#include "ui/sharing/AddFriendView.h"
#include "ui/sharing/AssigneePickerView.h"
#include "ui/sharing/DisplayNamePrompt.h"
#include "ui/sharing/FriendsListView.h"

#include <QApplication>
#include <QLineEdit>

using namespace mk;

namespace {

using test::folder;
using test::settle;
using test::shoot;

docdb::Map requestData(const QString& id, const QString& from, const QString& fromName, const QString& to,
                       std::optional<QString> toName, const Timestamp& now)
{
    docdb::Map m{{"id", id},
                 {"fromUserId", from},
                 {"fromDisplayName", fromName},
                 {"fromEmail", from + "@example.com"},
                 {"toUserId", to},
                 {"status", "pending"},
                 {"createdAt", now}};
    // Without a name for the receiver both of its fields are left out of the document, not written
    // as empty, so readers have to cope with their absence.
    if (toName) {
        m[QStringLiteral("toDisplayName")] = *toName;
        m[QStringLiteral("toEmail")] = to + "@example.com";
    }
    return m;
}

// Ann is user1 in each pair made here. The id from Friend::pairId goes into the document and also
// names it, so the two must stay the same.
void befriend(test::ShotWorld& w, const QString& other, const QString& name, bool withEmail)
{
    const QString id = Friend::pairId("ann", other);
    docdb::Map m{{"id", id},
                 {"userIds", docdb::Array{"ann", other}},
                 {"user1Id", "ann"},
                 {"user2Id", other},
                 {"user1Name", "Ann"},
                 {"user2Name", name},
                 {"createdAt", w.cloud.clock().now()}};
    if (withEmail)
        m[QStringLiteral("user2Email")] = other + "@example.com";
    w.put("mk_friends/" + id, m);
}

} // namespace

int mk::shots::friends(int argc, char** argv)
{
    QApplication app(argc, argv);
    folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(folder);
    test::ShotWorld world;
    // The services hold plain pointers into world, which is declared before share and so outlives
    // it.
    ShareService::Services s;
    s.db = world.client->database.get();
    s.functions = world.client->functions.get();
    s.auth = world.auth.get();
    s.identity = world.identity.get();
    s.log = world.log.get();
    s.clock = &world.cloud.clock();
    ShareService share(s);
    test::RecordingAlertPresenter alerts;
    const Timestamp now = world.cloud.clock().now();

    // Empty first, then seeded.
    QCoro::waitFor(world.identity->resolve(false));
    world.store->startListening();
    settle();
    {
        // The inner block destroys this view before the first document is put, so the seeding
        // below meets no open screen.
        FriendsListView empty({world.store.get(), &share, nullptr, &world.sheets, &alerts, nullptr, &world.scheduler});
        shoot(&empty, AppearanceMode::medium, {720, 520}, "friends-empty");
    }
    world.put("mk_friend_requests/r1", requestData("r1", "bea", "Bea Quinn", "ann", std::nullopt, now));
    // An empty sender name shows how the list draws a request that has only an address to go by.
    world.put("mk_friend_requests/r2", requestData("r2", "cy", "", "ann", std::nullopt, now));
    // This one runs the other way, from ann to dev, and fills the list of outgoing requests.
    world.put("mk_friend_requests/r3", requestData("r3", "ann", "Ann", "dev", QStringLiteral("Dev Patel"), now));
    befriend(world, "eli", "Eli Marsh", true);
    befriend(world, "fay", "Fay", false);
    // Waits for two friends, two incoming requests and one outgoing. The wait is bounded: 200
    // rounds of about 20 ms at most, some 4 seconds, after which the drawing starts with what has
    // arrived.
    for (int i = 0; i < 200 && (world.store->friends().size() < 2 || world.store->pendingFriendRequests().size() < 2 ||
                                world.store->outgoingFriendRequests().isEmpty());
         ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    for (AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::medium, AppearanceMode::light}) {
        FriendsListView screen({world.store.get(), &share, nullptr, &world.sheets, &alerts, nullptr, &world.scheduler});
        shoot(&screen, mode, {720, 640}, "friends");
        AddFriendView add({&share.parts(), nullptr, &world.sheets, &world.scheduler});
        shoot(&add, mode, {440, 480}, "add-friend");
        add.field()->setText("zed@example.com");
        // The error lives in the service and not in the sheet, so it shows in the view that is
        // already open. It is cleared after the picture, or the next appearance's plain add-friend
        // picture would carry it too.
        share.setShareError(FriendRequestService::noAccountMessage);
        shoot(&add, mode, {440, 480}, "add-friend-error");
        share.setShareError(std::nullopt);
        // The picker takes its people as arguments, so these two are made up on the spot and need
        // no documents in the store.
        SharedProjectMember owner, member;
        owner.userId = "ann";
        owner.displayName = "Ann";
        owner.isOwner = true;
        member.userId = "bea";
        member.displayName = "Bea Quinn";
        AssigneePickerView picker({owner, member}, {"bea"}, {{"bea", "Bea Quinn"}});
        shoot(&picker, mode, AssigneePickerView::kIdealSize, "assignee-picker");
    }
    DisplayNamePrompt prompt(share.parts().profile, nullptr, {});
    prompt.nameField()->setText("Ann");
    shoot(&prompt, AppearanceMode::medium, {420, 400}, "display-name");
    return 0;
}
