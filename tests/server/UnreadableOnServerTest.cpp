// A document the server's database holds but cannot decode never hides the
// others from the app: the server leaves it out of its answers and names it,
// and the app's client passes the names on to the store.
#include "ServerFixture.h"

#include "cloud/docdb/Database.h"
#include "cloud/docdb/RemoteBackend.h"
#include "support/WaitUntil.h"
#include "testkit/cloud/docdb/DamagedDocument.h"

#include <QCoro/QCoroTask>

using namespace mk::docdb;
using mk::server::test::ServerFixture;

namespace {

class UnreadableOnServerTest : public ServerFixture {
protected:
    // Returns a connected client signed in as the user. The token is set before the wait for the
    // connection, and the check is an EXPECT because a function that returns a value cannot use
    // ASSERT.
    std::unique_ptr<Database> clientFor(const QString& uid)
    {
        auto backend = std::make_shared<RemoteBackend>(
            RemoteBackend::Options{m_server->webSocketUrl(), std::nullopt, 10'000});
        backend->setIdToken(signIn(uid));
        EXPECT_TRUE(backend->waitConnected(10'000));
        auto db = std::make_unique<Database>(backend);
        db->setCaller(CallerIdentity{uid, std::nullopt, std::nullopt});
        return db;
    }
};

} // namespace

TEST_F(UnreadableOnServerTest, TheServersAnswersLeaveADamagedDocumentOutAndNameIt)
{
    startServer();
    const QStringList ids{"a", "b", "c", "d", "e"};
    // One round damages the first document alone, the other two that are apart, including the
    // last.
    for (const QList<int>& damaged : QList<QList<int>>{{0}, {2, 4}}) {
        SCOPED_TRACE(damaged.size());
        // The rounds share one server and database, so each has its own user, alice1 or alice2;
        // otherwise the first round's damage would show up in the second.
        const QString uid = QStringLiteral("alice%1").arg(damaged.size());
        auto alice = clientFor(uid);
        const auto tasks = alice->collection("mk_users/" + uid + "/tasks");
        WriteBatch batch = alice->batch();
        for (const QString& id : ids)
            batch.set(tasks.document(id), {{"title", id}});
        ASSERT_FALSE(QCoro::waitFor(batch.commit()));
        QStringList expectedPaths;
        QStringList expectedIds = ids;
        for (int i : damaged) {
            const QString path = "mk_users/" + uid + "/tasks/" + ids[i];
            ASSERT_TRUE(testkit::flipBitOfStoredDocument(m_dir.filePath("docs.db"), path, 0.5));
            expectedPaths << path;
            expectedIds.removeAll(ids[i]);
        }
        // The database file itself must still be sound, so that what follows tests an undecodable
        // document and not a broken file.
        ASSERT_EQ(testkit::integrityCheck(m_dir.filePath("docs.db")), "ok");

        // A one-shot query.
        auto answer = QCoro::waitFor(tasks.get());
        ASSERT_TRUE(answer.ok()) << answer.error().toString().toStdString();
        EXPECT_EQ(answer->ids(), expectedIds);
        // Sorted because the order of the names is not part of the check. The expected paths are
        // already ascending: {2, 4} gives c, then e.
        QStringList named = answer->unreadablePaths();
        named.sort();
        EXPECT_EQ(named, expectedPaths);

        // A listener, from a fresh client, and on after a write.
        auto again = clientFor(uid);
        std::optional<QuerySnapshot> last;
        auto registration =
            again->collection("mk_users/" + uid + "/tasks").addSnapshotListener([&](const Result<QuerySnapshot>& r) {
                if (r.ok())
                    last = *r;
            });
        // For {2, 4} the listener must deliver a, b and d.
        MK_TRY_VERIFY_WITH_TIMEOUT(last && last->ids() == expectedIds, 10'000);
        named = last->unreadablePaths();
        named.sort();
        EXPECT_EQ(named, expectedPaths);
        // A new write must still reach the listener, with the damaged documents named as before.
        ASSERT_FALSE(QCoro::waitFor(again->collection("mk_users/" + uid + "/tasks").document("f").set({{"t", 1}})));
        MK_TRY_VERIFY_WITH_TIMEOUT(last && last->ids().contains("f"), 10'000);
        EXPECT_EQ(last->unreadablePaths().size(), damaged.size());
        // Stops the listener while the variable its callback writes to still exists.
        registration.remove();
    }
}
