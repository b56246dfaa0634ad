// A signed-in stranger as a raw client of a server on PostgreSQL, probing
// documents of others: every answer must be the same whether the document
// exists or not, so it learns neither (nor who is friends with whom).
#include "ServerFixture.h"

#include "cloud/docdb/PostgresStorage.h"
#include "models/Friend.h"
#include "testkit/cloud/docdb/TestDatabase.h"
#include "testkit/cloud/postgres/PostgresCluster.h"

#include <QCoro/QCoroTask>
#include <QTest>

using mk::server::test::ServerFixture;
using json = nlohmann::json;
using namespace mk;

namespace {

// SetUp prepares a database and leaves the server unstarted, so a test can fill it through m_admin
// first and then pass m_database to startServer.
class StrangerProbeTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        QString why;
        cloud::testkit::PostgresCluster* cluster = cloud::testkit::PostgresCluster::shared(&why);
        // Skipping here also keeps the test body from running, so the body may rely on m_admin
        // being set.
        if (!cluster)
            GTEST_SKIP() << "no PostgreSQL: " << why.toStdString();
        m_database = cluster->createDatabase(&why);
        ASSERT_FALSE(m_database.isEmpty()) << why.toStdString();
        auto storage = docdb::PostgresStorage::open(m_database);
        ASSERT_TRUE(storage.ok()) << storage.error().toString().toStdString();
        m_admin = std::make_unique<docdb::testkit::TestDatabase>(
            std::unique_ptr<docdb::DocumentStorage>(std::move(*storage)));
    }

    // Blocks until the write has finished. A status that converts to true holds an error, hence
    // ASSERT_FALSE; that assertion leaves only put, so the calling test goes on after a failed
    // write.
    void put(const QString& path, const docdb::Map& data)
    {
        const docdb::Status status = QCoro::waitFor(m_admin->admin().document(path).set(data));
        ASSERT_FALSE(status) << status->toString().toStdString();
    }

    QString m_database;
    std::unique_ptr<docdb::testkit::TestDatabase> m_admin;
};

// What a probe is told, without what the probe itself named.
json told(const std::optional<json>& answer)
{
    // A lost answer becomes a plain string, which is no object, so a probe that must be refused
    // fails on it instead of passing as two equal answers.
    if (!answer)
        return "no answer";
    json out = *answer;
    out.erase("id");
    return out;
}

json commit(const json& writes, const json& reads = nullptr)
{
    json request{{"op", "commit"}, {"writes", writes}};
    // Without reads the key is left out altogether rather than sent as null.
    if (!reads.is_null())
        request["reads"] = reads;
    return request;
}

} // namespace

// Each probe is put to a document that exists and to a missing one of the same shape, and the two
// answers are compared whole. Six probes over two pairs make twelve comparisons.
TEST_F(StrangerProbeTest, AnswersTheSameForAnotherUsersDocumentWhetherOrNotItExists)
{
    const QString friends = "mk_friends/" + Friend::pairId("alice", "bob");
    // Never written, so this pair is the missing counterpart of the one above.
    const QString strangers = "mk_friends/" + Friend::pairId("alice", "dave");
    put(friends, {{"userIds", docdb::Array{"alice", "bob"}}, {"user1Id", "alice"}, {"user2Id", "bob"}});
    put("mk_users/alice/tasks/t1", {{"title", "Milk"}});
    startServer(m_database);
    auto carol = connectAs("carol");
    // A write to carol's own tasks, so that in the transaction probes the outcome hangs on the
    // read of the other document alone.
    const json own = json::array({setWrite("mk_users/carol/tasks/mine", {{"n", {{"i", 1}}}})});

    // A listener's refusal comes as its first delivery.
    qint64 target = 0;
    const auto listen = [&](const QString& p) -> json {
        // Each listen takes a fresh number, 1 to 4 over the two pairs, so a late delivery for an
        // earlier target is not taken for this one.
        const qint64 t = ++target;
        if (!carol->call({{"op", "listen"}, {"target", t}, {"path", p.toStdString()}}))
            return "no answer";
        const auto first = [&]() -> std::optional<json> {
            // A message without a target reads as -1, which no listen uses.
            for (const json& m : carol->received())
                if (m.is_object() && m.contains("op") && m.value("target", qint64(-1)) == t)
                    return m;
            return std::nullopt;
        };
        // The wait keeps the event loop running, so deliveries can come in meanwhile.
        if (!QTest::qWaitFor([&] { return first().has_value(); }, 10'000))
            return "no delivery";
        json delivery = *first();
        // The number differs between the two listens compared and would make equal refusals look
        // different.
        delivery.erase("target");
        return delivery;
    };
    struct Probe {
        const char* name;
        std::function<json(const QString& path)> ask;
        // True when the probe must go through for both documents rather than be refused for both.
        bool allowed = false;
    };
    const auto call = [&](json request) { return told(carol->call(std::move(request))); };
    const Probe probes[] = {
        {"get",
         [&](const QString& p) {
             return call({{"op", "get"}, {"path", p.toStdString()}});
         }},
        {"listen", listen},
        {"delete",
         [&](const QString& p) {
             return call(commit(json::array({{{"kind", "remove"}, {"path", p.toStdString()}}})));
         }},
        {"update",
         [&](const QString& p) {
             return call(
                 commit(json::array({{{"kind", "update"}, {"path", p.toStdString()}, {"data", {{"x", {{"i", 1}}}}}}})));
         }},
        {"transaction read as missing",
         [&](const QString& p) {
             // Version 0 claims the document was missing. That is true for one of the pair and
             // false for the other, so a conflict reported for just one would give its existence
             // away.
             return call(commit(own, json::array({{{"path", p.toStdString()}, {"version", 0}}})));
         }},
        // A read that was refused conflicts only once it may be read.
        {"transaction read as refused",
         [&](const QString& p) {
             // Version -1 claims the read was refused, which still holds for carol on both
             // documents, so both commits must succeed.
             return call(commit(own, json::array({{{"path", p.toStdString()}, {"version", -1}}})));
         },
         true},
    };
    const std::pair<QString, QString> pairs[] = {{friends, strangers},
                                                 {"mk_users/alice/tasks/t1", "mk_users/alice/tasks/none"}};
    for (const auto& [present, missing] : pairs) {
        for (const Probe& probe : probes) {
            SCOPED_TRACE(probe.name + std::string(" of ") + present.toStdString());
            const json onPresent = probe.ask(present);
            const json onMissing = probe.ask(missing);
            EXPECT_EQ(onPresent, onMissing);
            // A refusal has two shapes: an answer with an error, or a listener's delivery whose op
            // is listenError.
            const bool refused = onPresent.is_object() &&
                                 (onPresent.contains("error") || onPresent.value("op", "") == "listenError");
            // Equal answers are not enough: two successes would be equal as well.
            EXPECT_EQ(refused, !probe.allowed) << onPresent.dump();
            if (refused) {
                EXPECT_NE(onPresent.dump().find("Missing or insufficient permissions"), std::string::npos)
                    << onPresent.dump();
            }
        }
    }

    // The functions answer alike as well.
    const QByteArray token = signIn("carol").toUtf8();
    // Only alice and bob get a shared inbox, so the calls below differ in whether there is one to
    // find.
    put("mk_shared_projects/" + Friend::sharedInboxId(Friend::pairId("alice", "bob")) + "/meta/info",
        {{"ownerId", "alice"}, {"memberIds", docdb::Array{"alice", "bob"}}});
    for (const char* function : {"deleteSharedInbox", "createSharedInbox"}) {
        SCOPED_TRACE(function);
        const QString route = QStringLiteral("/v1/functions/") + function;
        const auto onPresent = post(route, {{"data", {{"friendshipId", Friend::pairId("alice", "bob").toStdString()}}}},
                                    token);
        const auto onMissing = post(
            route, {{"data", {{"friendshipId", Friend::pairId("alice", "dave").toStdString()}}}}, token);
        EXPECT_EQ(onPresent, onMissing);
    }

    // The friends themselves still read their pair.
    auto bob = connectAs("bob");
    // Shows that the refusals above depend on who asks: a server refusing everybody would pass all
    // the comparisons.
    const auto own_pair = bob->call({{"op", "get"}, {"path", friends.toStdString()}});
    ASSERT_TRUE(own_pair && own_pair->value("ok", false)) << told(own_pair).dump();
    EXPECT_TRUE((*own_pair)["doc"].contains("data"));
}
