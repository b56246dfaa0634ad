// A waiting edit this app cannot read (a damaged row, one a later version
// wrote) is never deleted: it is kept aside in the queue file, not sent, and
// the user told; the edits that read go out as ever.
#include "cloud/docdb/Database.h"
#include "cloud/docdb/PendingWrites.h"
#include "cloud/docdb/RemoteBackend.h"

#include "support/TempDir.h"
#include "support/WaitUntil.h"
#include <QTcpServer>

using namespace mk::docdb;

namespace {

class UnreadableKeptWriteTest : public mk::test::TempDirTest {
protected:
    // An address nothing answers on: the app stays offline.
    static QUrl nowhere()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return QUrl(QStringLiteral("ws://127.0.0.1:%1/v1/docdb").arg(probe.serverPort()));
    }
};

} // namespace

TEST_F(UnreadableKeptWriteTest, AnUnreadableWaitingEditIsKeptAsideNotSentAndTold)
{
    const QString file = path("server-writes.sqlite");
    const QUrl url = nowhere();
    // A first run keeps one edit for the server.
    {
        auto backend = std::make_shared<RemoteBackend>(RemoteBackend::Options{url, std::nullopt, 1000, file});
        Database db(backend);
        db.setCaller(CallerIdentity{"alice", std::nullopt, std::nullopt});
        db.document("mk_users/alice/tasks/a").set({{"title", "pack bags"}}, [](const Status&) {});
        MK_TRY_COMPARE_WITH_TIMEOUT(backend->pendingWriteCount(), size_t(1), 10'000);
    }
    // Then the queue gains rows this version cannot read, in each shape.
    {
        auto queue = PendingWrites::open(file);
        ASSERT_TRUE(queue);
        ASSERT_TRUE(queue->append("alice", "[{\"kind\":\"set\",\"pa").ok()) << "cut off";
        ASSERT_TRUE(queue->append("alice", "[{\"kind\":\"teleport\",\"path\":\"mk_users/alice/tasks/b\"}]").ok())
            << "a later version's";
        ASSERT_TRUE(queue->append("alice", "{\"not\":\"a list\"}").ok());
    }

    auto backend = std::make_shared<RemoteBackend>(RemoteBackend::Options{url, std::nullopt, 1000, file});
    std::optional<RemoteBackend::KeptWritesLost> told;
    QObject context;
    backend->setKeptWritesLostHandler(&context, [&](const RemoteBackend::KeptWritesLost& lost) { told = lost; });
    MK_TRY_VERIFY_WITH_TIMEOUT(told.has_value(), 10'000);
    EXPECT_EQ(told->unreadableEdits, 3);
    EXPECT_EQ(told->unreadableKeptIn, file);
    EXPECT_TRUE(told->setAside.isEmpty()) << "the file itself reads";
    EXPECT_EQ(backend->pendingWriteCount(), 1u) << "the edit that reads still waits for the server";
    backend.reset();

    auto queue = PendingWrites::open(file);
    ASSERT_TRUE(queue);
    auto waiting = queue->all();
    ASSERT_TRUE(waiting.ok());
    EXPECT_EQ(waiting->size(), 1u) << "only what can be sent waits";
    EXPECT_EQ(queue->setAsideCount(), 3) << "nothing the server may not have is deleted";
}
