/*
 * Sets up a cloud backend for the sharing tests and gives them two ways into it: as users, whose
 * requests meet the access rules, and through the admin client, with which fixtures store and
 * inspect documents. A test opens its users, has some of them listen, runs the services'
 * coroutines to their end with run(), and looks at the outcome with stored(), idsIn() or field().
 * The users share one backend, clock and log, so what one writes can reach another. Deliveries
 * arrive through the Qt event loop, so a test has to settle or spin before it checks for them.
 */
#pragma once

#include "access/AccessRules.h"

#include "cloud/docdb/Database.h"
#include "cloud/docdb/Engine.h"
#include "cloud/docdb/Query.h"
#include "diagnostics/DiagnosticLog.h"
#include "models/Friend.h"
#include "platform/Settings.h"
#include "sharing/ShareService.h"
#include "sharing/server/SharingFunctions.h"
#include "store/AuthAccess.h"
#include "store/DataIdentity.h"
#include "store/FirestoreService.h"
#include "store/NotificationService.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"
#include "testkit/cloud/TestCloud.h"
#include "testkit/cloud/docdb/FaultInjector.h"
#include "testkit/platform/FakeNotificationCenter.h"
#include <functional>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace mk::test {

// Blocks until the coroutine has finished, but keeps the event loop turning meanwhile, so other
// queued work, such as a listener's delivery, may run before this returns.
template <typename T>
T run(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}
// A task without a result needs an overload of its own, since there is no T to deduce.
inline void run(QCoro::Task<> task)
{
    QCoro::waitFor(std::move(task));
}

// The backend of one engine with the access rules on and the sharing
// functions registered, and any number of users, each with a service stack
// of their own: authentication client, data identity, share service and,
// when asked, a listening store.
class SharingWorld : public TempDirTest {
protected:
    // The members are declared in order of dependence. Destruction goes backwards, so the store
    // and the share service go before the identity, authentication and settings they were given
    // pointers to.
    struct User {
        // Borrowed: the cloud hands out a reference, so this is valid only as long as the cloud
        // lives.
        cloud::testkit::CloudClient* client = nullptr;
        std::unique_ptr<ClientAuthAccess> auth;
        std::unique_ptr<DataIdentity> identity;
        std::unique_ptr<ShareService> share;
        std::unique_ptr<Settings> settings;
        std::unique_ptr<FakeNotificationCenter> center;
        std::unique_ptr<NotificationService> notifications;
        // Null, like the settings, center and notifications above, until listen() has been called
        // for this user.
        std::unique_ptr<FirestoreService> store;
        QString uid() const { return client->uid(); }
    };

    // A derived fixture must call this before it uses put() or open(), because both go through the
    // cloud made here. Rules, fault hooks and functions are in place before the first user signs
    // in.
    void SetUp() override
    {
        TempDirTest::SetUp();
        cloud = std::make_unique<cloud::testkit::TestCloud>();
        cloud->engine()->setRules(AccessRules::all());
        cloud->engine()->setFaultHooks(faults);
        SharingFunctions::registerOn(cloud->functionsServer());
        logSettings = std::make_unique<Settings>();
        log = std::make_unique<DiagnosticLog>(QStringLiteral("MarrowickTest"), QStringLiteral("test"),
                                              DiagnosticLog::Services{&cloud->clock(), logSettings.get(), {}, false});
    }

    // The order matters. Pending work runs while its objects still exist, then the users go, since
    // they point into the log and the cloud, then the log, which holds the cloud's clock, and the
    // cloud last.
    void TearDown() override
    {
        settle();
        users.clear();
        log.reset();
        cloud.reset();
        TempDirTest::TearDown();
    }

    // Signs `uid` in with the e-mail "<uid lower-cased>@example.com" unless
    // the claims say otherwise.
    User& open(const QString& uid, docdb::Map claims = {})
    {
        if (!claims.contains(QStringLiteral("email")))
            claims[QStringLiteral("email")] = uid.toLower() + QStringLiteral("@example.com");
        auto user = std::make_unique<User>();
        user->client = &cloud->signIn(uid, claims);
        user->auth = std::make_unique<ClientAuthAccess>(*user->client->auth);
        user->identity = std::make_unique<DataIdentity>(user->auth.get(), log.get());
        // Finished before the share service is built, so that a test's first call meets an
        // identity that has been resolved.
        run(user->identity->resolve(false));
        ShareService::Services s;
        s.db = user->client->database.get();
        s.functions = user->client->functions.get();
        s.auth = user->auth.get();
        s.identity = user->identity.get();
        s.log = log.get();
        s.clock = &cloud->clock();
        user->share = std::make_unique<ShareService>(s);
        // The list holds pointers, so the reference returned here stays good when further users
        // are opened and the vector grows.
        users.push_back(std::move(user));
        return *users.back();
    }

    // The user's own store, listening; `beforeStart` sees the store before
    // its first delivery.
    void listen(User& user, const std::function<void(FirestoreService&)>& beforeStart = {})
    {
        // Settings and center come first because the notification service takes both by reference,
        // and the store in turn takes a pointer to that service.
        user.settings = std::make_unique<Settings>();
        user.center = std::make_unique<FakeNotificationCenter>();
        user.notifications = std::make_unique<NotificationService>(*user.center, *user.settings, cloud->clock());
        FirestoreService::Services services;
        services.db = user.client->database.get();
        services.auth = user.auth.get();
        services.identity = user.identity.get();
        services.settings = user.settings.get();
        services.clock = &cloud->clock();
        services.log = log.get();
        services.notifications = user.notifications.get();
        user.store = std::make_unique<FirestoreService>(services);
        if (beforeStart)
            beforeStart(*user.store);
        user.store->startListening();
        settle();
    }

    // The same stack on a client with nobody signed in, and without resolving the identity. The
    // user is kept in the list so that the returned service outlives this call.
    ShareService& signedOutService()
    {
        auto user = std::make_unique<User>();
        user->client = &cloud->signedOut();
        user->auth = std::make_unique<ClientAuthAccess>(*user->client->auth);
        user->identity = std::make_unique<DataIdentity>(user->auth.get(), log.get());
        ShareService::Services s;
        s.db = user->client->database.get();
        s.functions = user->client->functions.get();
        s.auth = user->auth.get();
        s.identity = user->identity.get();
        s.log = log.get();
        s.clock = &cloud->clock();
        user->share = std::make_unique<ShareService>(s);
        users.push_back(std::move(user));
        return *users.back()->share;
    }

    // Handles what is already queued and never waits for more, so it suits checks that nothing
    // further happens. For something that must come about, use spinUntil().
    static void settle(int rounds = 40)
    {
        for (int i = 0; i < rounds; ++i)
            QCoreApplication::processEvents();
    }

    // Tests the condition before the time, so one that already holds returns at once. The
    // predicate runs again after each slice of events, about 20 ms at most, and false means that
    // the time ran out.
    template <typename Predicate>
    static bool spinUntil(Predicate done, int timeoutMs = 10'000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > timeoutMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    // Replaces the whole document. The assertion is fatal only for this helper: it marks the test
    // as failed and leaves put(), but the caller carries on.
    void put(const QString& path, const docdb::Map& data)
    {
        const auto status = QCoro::waitFor(cloud->admin().document(path).set(data));
        ASSERT_FALSE(status) << status->toString().toStdString();
    }
    // A failed read gives nullopt just as a missing document does.
    std::optional<docdb::Map> stored(const QString& path)
    {
        auto snap = QCoro::waitFor(cloud->admin().document(path).get());
        if (!snap.ok() || !snap->exists())
            return std::nullopt;
        return snap->data();
    }
    QStringList idsIn(const QString& collection)
    {
        QStringList out;
        auto snap = QCoro::waitFor(cloud->admin().collection(collection).get());
        if (snap.ok())
            for (const auto& doc : *snap)
                out << doc.id();
        return out;
    }
    // No document, no such key and a value that is not a string all give the empty string, so a
    // comparison fails with a message instead of a crash. To prove that a key is absent, ask the
    // map itself.
    static QString field(const std::optional<docdb::Map>& data, const char* key)
    {
        if (!data)
            return {};
        const docdb::Value* v = data->value(QString::fromLatin1(key));
        const QString* s = v ? v->asString() : nullptr;
        return s ? *s : QString();
    }

    // Log lines as "level|category|message", oldest first.
    QStringList logLines() const
    {
        QStringList out;
        for (const DiagnosticLogEntry& e : log->ringSnapshotNewest(DiagnosticLog::kRingCapacity))
            out << e.level + QLatin1Char('|') + e.category + QLatin1Char('|') + e.msg;
        return out;
    }
    // The message has to match from the last separator to the end of the line: "write failed" does
    // not find a line that ends in "|share write failed".
    bool logged(const QString& message) const
    {
        for (const QString& line : logLines())
            if (line.endsWith(QLatin1Char('|') + message))
                return true;
        return false;
    }

    // A pending request as a fixture writes it.
    docdb::Map request(const QString& id, const QString& from, const QString& to,
                       const QString& status = QStringLiteral("pending"))
    {
        return {{"id", id},
                {"fromUserId", from},
                {"fromDisplayName", from},
                {"fromEmail", from.toLower() + "@example.com"},
                {"toUserId", to},
                {"status", status},
                {"createdAt", cloud->clock().now()}};
    }
    // A missing document is parsed as an empty map. If that yields no request, the test is marked
    // as failed and goes on with a default one, since a fatal assertion cannot be used in a
    // function that returns a value.
    FriendRequest requestOf(const QString& id)
    {
        auto r = FriendRequest::from(stored(QStringLiteral("mk_friend_requests/") + id).value_or(docdb::Map{}));
        EXPECT_TRUE(r.has_value()) << id.toStdString();
        return r.value_or(FriendRequest{});
    }
    // Stores the friendship directly, with no request behind it; "old" is just a filler for the
    // field.
    void befriend(const QString& a, const QString& b)
    {
        put(QStringLiteral("mk_friends/") + Friend::pairId(a, b), {{"id", Friend::pairId(a, b)},
                                                                   {"userIds", docdb::Array{a, b}},
                                                                   {"user1Id", a},
                                                                   {"user2Id", b},
                                                                   {"requestId", "old"}});
    }

    // Declared before the others, so it is also destroyed after them should TearDown not have
    // released it.
    std::unique_ptr<cloud::testkit::TestCloud> cloud;
    // Shared with the engine, and exists from construction on, so a test can reach the same
    // injector that the engine asks.
    std::shared_ptr<docdb::FaultInjector> faults = std::make_shared<docdb::FaultInjector>();
    std::unique_ptr<Settings> logSettings;
    std::unique_ptr<DiagnosticLog> log;
    std::vector<std::unique_ptr<User>> users;
};

} // namespace mk::test
