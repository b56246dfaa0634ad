/*
 * Base for store tests: one cloud with the access rules on, and a full set of services with a
 * store for each session opened. Tests seed and inspect documents through the admin handle with
 * put, remove and stored, open sessions with open or listening, and call settle to let deliveries
 * reach the stores. Sessions share the cloud, its clock and the log, so they must be torn down
 * before these. prepareClient and keptOnServer are read while a session is opened, so they have to
 * be set beforehand.
 */
#pragma once

#include "access/AccessRules.h"
#include "cloud/docdb/Database.h"
#include "cloud/docdb/Engine.h"
#include "diagnostics/DiagnosticLog.h"
#include "models/SharedProjectMember.h"
#include "platform/Settings.h"
#include "store/AuthAccess.h"
#include "store/DataIdentity.h"
#include "store/FirestoreService.h"
#include "store/NotificationService.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"
#include "support/TimeZonePin.h"
#include "testkit/cloud/TestCloud.h"
#include "testkit/platform/FakeNotificationCenter.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

namespace mk::test {

// An authentication client whose token reads can be made to fail, for the
// flows that must survive a failed read.
class FlakyAuthAccess final : public AuthAccess {
public:
    explicit FlakyAuthAccess(auth::Auth& auth) : m_inner(auth) {}
    // Looked at on each token read, so a test can switch it on and off in the middle of a session.
    bool failTokenReads = false;
    // Not affected by failTokenReads: the user still counts as signed in while token reads are
    // refused.
    std::optional<auth::User> currentUser() const override { return m_inner.currentUser(); }
    QCoro::Task<auth::AuthResult<auth::IDTokenResult>> idTokenResult(bool forcingRefresh) override
    {
        if (failTokenReads)
            co_return auth::AuthError{auth::AuthErrorCode::sessionRevoked, QStringLiteral("refused")};
        co_return co_await m_inner.idTokenResult(forcingRefresh);
    }

private:
    ClientAuthAccess m_inner;
};

// A whole backend with the access rules on, and a store per signed-in user.
class StoreTest : public TempDirTest {
protected:
    // The order of the members matters. They are destroyed from the last to the first, so the
    // store goes before the services it was given as plain pointers. The client is only borrowed
    // from the cloud, which has to outlive the session.
    struct Session {
        cloud::testkit::CloudClient* client = nullptr;
        std::unique_ptr<FlakyAuthAccess> auth;
        std::unique_ptr<DataIdentity> identity;
        std::unique_ptr<Settings> settings;
        std::unique_ptr<FakeNotificationCenter> center;
        std::unique_ptr<NotificationService> notifications;
        std::unique_ptr<FirestoreService> store;
        QString uid() const { return client->uid(); }
    };

    void SetUp() override
    {
        TempDirTest::SetUp();
        cloud = std::make_unique<cloud::testkit::TestCloud>();
        cloud->engine()->setRules(AccessRules::all());
        logSettings = std::make_unique<Settings>();
        log = std::make_unique<DiagnosticLog>(QStringLiteral("MarrowickTest"), QStringLiteral("test"),
                                              DiagnosticLog::Services{&cloud->clock(), logSettings.get(), {}, false});
    }

    void TearDown() override
    {
        // Lets work still queued finish while the sessions it refers to exist.
        settle();
        sessions.clear();
        // The log's writer thread reads the cloud's clock.
        log.reset();
        cloud.reset();
        TempDirTest::TearDown();
    }

    // Signs the user in and wires up a store, but does not start listening. The reference stays
    // valid when more sessions are opened, since the vector holds pointers and growing it does not
    // move the sessions themselves.
    Session& open(const QString& uid, const docdb::Map& claims = {})
    {
        auto session = std::make_unique<Session>();
        session->client = &cloud->signIn(uid, claims);
        // Calling an empty std::function throws, so the hook is tested first.
        if (prepareClient)
            prepareClient(*session->client);
        session->auth = std::make_unique<FlakyAuthAccess>(*session->client->auth);
        session->identity = std::make_unique<DataIdentity>(session->auth.get(), log.get());
        session->settings = std::make_unique<Settings>();
        session->center = std::make_unique<FakeNotificationCenter>();
        session->notifications = std::make_unique<NotificationService>(*session->center, *session->settings,
                                                                       cloud->clock());
        // These pointers do not own anything: they lead into the session, the cloud and the
        // fixture's log.
        FirestoreService::Services services;
        services.db = session->client->database.get();
        services.auth = session->auth.get();
        services.identity = session->identity.get();
        services.settings = session->settings.get();
        services.clock = &cloud->clock();
        services.log = log.get();
        services.notifications = session->notifications.get();
        services.storedAt = databaseFile;
        services.keptOnServer = keptOnServer;
        session->store = std::make_unique<FirestoreService>(services);
        sessions.push_back(std::move(session));
        return *sessions.back();
    }

    // Starts again on a fresh cloud whose database is the file `name`, which
    // the stores name to the user.
    void onDatabaseFile(const QString& name)
    {
        // Takes everything down in the same order as TearDown. References returned by open before
        // this are invalid afterwards, and the new cloud brings its own clock, so sessions have to
        // be opened and times set again.
        settle();
        sessions.clear();
        log.reset();
        cloud.reset();
        databaseFile = path(name);
        cloud = std::make_unique<cloud::testkit::TestCloud>(databaseFile);
        cloud->engine()->setRules(AccessRules::all());
        log = std::make_unique<DiagnosticLog>(QStringLiteral("MarrowickTest"), QStringLiteral("test"),
                                              DiagnosticLog::Services{&cloud->clock(), logSettings.get(), {}, false});
    }

    // Signs in, starts listening and lets the first snapshots arrive.
    Session& listening(const QString& uid, const docdb::Map& claims = {})
    {
        Session& s = open(uid, claims);
        s.store->startListening();
        settle();
        return s;
    }

    // Makes a fixed number of passes, since handling one event can queue the next. It waits for no
    // condition and no timer; a longer chain of deliveries needs more rounds.
    static void settle(int rounds = 40)
    {
        for (int i = 0; i < rounds; ++i)
            QCoreApplication::processEvents();
    }

    // Replaces the document and returns when the write is done; listeners hear of it only in a
    // later settle. A refused write is recorded as a failure but ends only this function, so the
    // test itself runs on.
    void put(const QString& path, const docdb::Map& data)
    {
        const auto status = QCoro::waitFor(cloud->admin().document(path).set(data));
        ASSERT_FALSE(status) << status->toString().toStdString();
    }
    void remove(const QString& path) { QCoro::waitFor(cloud->admin().document(path).deleteDocument()); }
    // Gives nullopt for a missing document and for a failed read alike.
    std::optional<docdb::Map> stored(const QString& path)
    {
        auto snap = QCoro::waitFor(cloud->admin().document(path).get());
        if (!snap.ok() || !snap->exists())
            return std::nullopt;
        return snap->data();
    }

    // Matches any part of a message, so the fixed start of a text with numbers in it is enough.
    // Only entries still in the log's ring are found.
    bool logged(const QString& message) const
    {
        for (const DiagnosticLogEntry& e : log->ringSnapshotNewest(DiagnosticLog::kRingCapacity))
            if (e.msg.contains(message))
                return true;
        return false;
    }

    // The cloud's clock, which tests set and advance, and not the machine's time.
    Timestamp now() const { return cloud->clock().now(); }

    // The project `s` publishes under `id`; a failure when there is none.
    static Project projectOf(const Session& s, const QString& id)
    {
        // Returned by value, so a test can keep the project while later snapshots replace the
        // list.
        for (const Project& p : s.store->projects())
            if (p.id == id)
                return p;
        // Does not stop the test: the caller goes on with an empty project, and its next checks
        // will probably fail too.
        ADD_FAILURE() << "no project " << id.toStdString();
        return {};
    }

    // A member entry of a shared project's or template's information.
    docdb::Map member(const QString& uid, SharingPermissions permissions, bool owner = false)
    {
        SharedProjectMember m;
        m.userId = uid;
        m.displayName = uid;
        m.permissions = permissions;
        m.isOwner = owner;
        m.joinedAt = now();
        return m.toFirestoreData();
    }

    // `owner` shares project `projectId` with `memberId`, who gets
    // `permissions` and a reference to it in its own tree.
    void shareProjectWith(const QString& projectId, const QString& owner, const QString& memberId,
                          SharingPermissions permissions)
    {
        // The information is written before the reference, so by the time a listening store learns
        // of the project the rules already admit the member. The rights stand only here; the
        // reference carries none.
        put("mk_shared_projects/" + projectId + "/meta/info",
            docdb::Map{{"ownerId", owner},
                       {"memberIds", docdb::Array{owner, memberId}},
                       {"members",
                        docdb::Array{member(owner, SharingPermissions::all(), true), member(memberId, permissions)}},
                       {"memberLimit", 10}});
        Project reference;
        reference.id = projectId;
        reference.name = projectId;
        reference.isShared = true;
        reference.createdAt = now();
        reference.updatedAt = now();
        put("mk_users/" + memberId + "/projects/" + projectId, reference.toFirestoreData());
    }

    // Set up with the fixture object, so the zone already holds when SetUp makes the cloud and the
    // log.
    TimeZonePin zone{QStringLiteral("Europe/Berlin")};
    std::unique_ptr<cloud::testkit::TestCloud> cloud;
    std::unique_ptr<Settings> logSettings;
    std::unique_ptr<DiagnosticLog> log;
    std::vector<std::unique_ptr<Session>> sessions;
    // The cloud's database file; empty when in memory.
    QString databaseFile;
    // Sessions opened from now on are told a server keeps their documents.
    bool keptOnServer = false;
    // Runs on each client signed in, before its store is made.
    std::function<void(cloud::testkit::CloudClient&)> prepareClient;
};

} // namespace mk::test
