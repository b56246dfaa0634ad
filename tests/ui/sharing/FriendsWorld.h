/*
 * Drives the friends list and the add-friend sheet in a real window, with an alert presenter that
 * holds each prompt until a test presses a button. SetUp writes the people who can be found;
 * signIn then fills `me` and `authService`, and showScreen or showAddFriend comes after it,
 * because both hand those pointers to the view. Either one leaves a UiDriver for the test to act
 * through. putRequest and putFriendship read `me` as well, so they also need signIn first.
 */
#pragma once

#include "session/AuthService.h"
#include "sharing/SharingWorld.h"
#include "support/AnsweringConfirmationPresenter.h"
#include "support/ComponentFakes.h"
#include "support/UiDriver.h"
#include "ui/sharing/AddFriendView.h"
#include "ui/sharing/DisplayNamePrompt.h"
#include "ui/sharing/FriendsListView.h"

#include <QTest>
#include <QVBoxLayout>

namespace mk::test {

// Keeps every prompt shown; a test presses one of its buttons.
class AnsweringAlertPresenter final : public AlertPresenter {
public:
    struct Shown {
        PromptRequest request;
        std::function<void(int, QString)> done;
    };
    QList<AlertRequest> alerts;
    QList<Shown> prompts;

    void showAlert(const AlertRequest& request) override { alerts.append(request); }
    void showPrompt(const PromptRequest& request, std::function<void(int, QString)> done) override
    {
        prompts.append({request, std::move(done)});
    }
    // Replies to the newest prompt with an empty text. The prompt leaves the list before its
    // callback runs, so one raised by the callback is appended cleanly and becomes the next to
    // press. takeLast needs a non-empty list: wait for the prompt first.
    void press(int button)
    {
        Shown shown = prompts.takeLast();
        shown.done(button, QString());
    }
};

// Alice signed in over the embedded database with the access rules on, her
// store listening and her real sharing service; Bob and Carol are people she
// can find by e-mail or friend code. Fixtures write as administrator.
class FriendsWorld : public SharingWorld {
protected:
    void SetUp() override
    {
        SharingWorld::SetUp();
        // For "bob" this writes the name Bob and the friend code BOBCODE. The e-mail and code
        // documents hold just the user id, which leads on to the profile.
        for (const char* uid : {"bob", "carol"}) {
            const QString id = QString::fromLatin1(uid);
            QString name = id;
            name[0] = name[0].toUpper();
            put("mk_users/" + id + "/profile/settings", {{"displayName", name}, {"allowNewFriends", true}});
            put("mk_user_emails/" + id + "@example.com", {{"userId", id}});
            put("mk_friend_codes/" + id.toUpper() + "CODE", {{"userId", id}});
        }
    }

    void TearDown() override
    {
        // The views hold raw pointers to the services, so the window and its children go first,
        // then the AuthService, which itself borrows from the user's client, and the base world
        // last. Deleting a null window is fine for a test that showed nothing.
        delete window;
        authService.reset();
        SharingWorld::TearDown();
    }

    // The signed-in user, named in the profile unless `named` is false; an
    // empty `email` signs in without one.
    User& signIn(const QString& uid, bool named = true, const QString& email = {})
    {
        if (named)
            put("mk_users/" + uid + "/profile/settings", {{"displayName", uid.left(1).toUpper() + uid.mid(1)}});
        docdb::Map claims;
        // `email` counts only for an unnamed user; a named one signs in with empty claims whatever
        // is passed.
        if (!named)
            claims[QStringLiteral("email")] = email;
        me = &open(uid, claims);
        listen(*me);
        authService = std::make_unique<AuthService>(
            AuthService::Services{me->client->auth.get(), me->client->functions.get(), me->identity.get(), log.get()});
        return *me;
    }

    FriendsListView* showScreen()
    {
        window = new QWidget;
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new FriendsListView(
            {me->store.get(), me->share.get(), authService.get(), &sheets, &alerts, &confirmations, &scheduler},
            window);
        layout->addWidget(screen);
        window->resize(720, 640);
        window->show();
        // EXPECT, not ASSERT, because gtest's ASSERT macros return without a value and this method
        // returns the view.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        ui = std::make_unique<UiDriver>(window);
        return screen;
    }

    AddFriendView* showAddFriend()
    {
        // This window is only the parent the sheet is presented over. The driver works on the
        // sheet itself, and `screen` stays null.
        window = new QWidget;
        window->resize(480, 520);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        auto* sheet = new AddFriendView({&me->share->parts(), authService.get(), &sheets, &scheduler}, window);
        sheets.presentSheet(sheet, window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(sheet));
        ui = std::make_unique<UiDriver>(sheet);
        return sheet;
    }

    // A pending request from `from` to `to`, named as the fixtures name people.
    void putRequest(const QString& id, const QString& from, const QString& to)
    {
        docdb::Map data = request(id, from, to);
        data[QStringLiteral("fromDisplayName")] = from.left(1).toUpper() + from.mid(1);
        // Only an outgoing request names its receiver. With alice signed in, alice to bob carries
        // Alice and Bob; bob to alice carries just Bob, the sender.
        if (from == me->uid()) {
            data[QStringLiteral("toDisplayName")] = to.left(1).toUpper() + to.mid(1);
            data[QStringLiteral("toEmail")] = to + QStringLiteral("@example.com");
        }
        put("mk_friend_requests/" + id, data);
    }
    // A friendship of the signed-in user with `other`, as accepting makes it.
    void putFriendship(const QString& other)
    {
        const QString id = Friend::pairId(me->uid(), other);
        put("mk_friends/" + id, {{"id", id},
                                 {"userIds", docdb::Array{me->uid(), other}},
                                 {"user1Id", me->uid()},
                                 {"user2Id", other},
                                 {"user1Name", me->uid()},
                                 {"user2Name", other.left(1).toUpper() + other.mid(1)},
                                 {"user2Email", other + QStringLiteral("@example.com")},
                                 {"requestId", "old"},
                                 {"createdAt", cloud->clock().now()}});
    }

    template <typename Predicate>
    static bool eventually(Predicate done)
    {
        return spinUntil(done);
    }

    // Null until signIn; the helpers dereference it unchecked.
    User* me = nullptr;
    std::unique_ptr<AuthService> authService;
    RecordingSheetPresenter sheets;
    AnsweringAlertPresenter alerts;
    AnsweringConfirmationPresenter confirmations;
    ManualScheduler scheduler;
    // Has no Qt parent, so TearDown deletes it. Both show methods overwrite it, so call one of
    // them once per test.
    QWidget* window = nullptr;
    FriendsListView* screen = nullptr;
    std::unique_ptr<UiDriver> ui;
};

} // namespace mk::test
