// A client that sends far more than it waits for: its requests take their
// turn with everyone else's, and past what may wait it is let go.
#include "SessionFixture.h"

#include <QTest>

using json = nlohmann::json;

namespace {

class DocdbSessionFloodTest : public mk::server::test::SessionFixture {};

} // namespace

TEST_F(DocdbSessionFloodTest, AnotherClientsRequestIsHandledWhileAFloodIsStillWaiting)
{
    auto flooder = connectAs("alice");
    auto other = connectAs("alice");
    constexpr int flood = 400;
    for (int i = 0; i < flood; ++i)
        flooder->send({{"op", "get"}, {"path", "mk_users/alice/t/marker"}});
    flooder->socket().flush();
    const qint64 write = other->send(
        {{"op", "commit"},
         {"writes", json::array({{{"kind", "set"}, {"path", "mk_users/alice/t/marker"}, {"data", json::object()}}})}});
    other->socket().flush();
    ASSERT_TRUE(other->answer(write));
    ASSERT_TRUE(QTest::qWaitFor([&] { return flooder->received().size() >= size_t(flood); }, 20'000));

    // Had the flood been handled whole before the other client's write, no
    // get would have seen the marker.
    int missing = 0;
    for (const json& answer : flooder->received())
        missing += answer.contains("doc") && !answer["doc"].contains("data") ? 1 : 0;
    EXPECT_LT(missing, flood / 2);
}

TEST_F(DocdbSessionFloodTest, AClientSendingMoreThanMayWaitIsLetGo)
{
    m_limits.maxWaitingRequests = 50;
    auto flooder = connectAs("mallory");
    auto bystander = connectAs("carol");
    for (int i = 0; i < 2000; ++i)
        flooder->send({{"op", "get"}, {"path", "mk_users/mallory/t/1"}});
    flooder->socket().flush();
    EXPECT_TRUE(flooder->waitClosed(20'000));
    EXPECT_EQ(flooder->socket().closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    const auto answer = bystander->call({{"op", "get"}, {"path", "mk_users/carol/t/1"}});
    EXPECT_TRUE(answer && answer->value("ok", false)) << (answer ? answer->dump() : "no answer");
}
