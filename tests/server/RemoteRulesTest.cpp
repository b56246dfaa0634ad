// The store's access rules as the server enforces them on remote clients:
// another user's raw requests over the socket get no further than the app.
#include "ServerFixture.h"

#include "support/ParamNames.h"

#include <QTest>

using mk::server::test::ServerFixture;
using json = nlohmann::json;

namespace {

struct Attempt {
    QString name;
    json request; // sent by "bob"
    // False means the reply must carry a permission error; true means it must say ok, which for a
    // listen settles only the first reply.
    bool allowed;
};

// Builds a commit holding a single "set" write; json::array keeps "writes" a list even with one
// entry.
json write(const char* path, json data)
{
    return {{"op", "commit"}, {"writes", json::array({{{"kind", "set"}, {"path", path}, {"data", std::move(data)}}})}};
}

const Attempt attempts[] = {
    {"write into another user's tree", write("mk_users/alice/tasks/x", json::object()), false},
    {"read another user's task", {{"op", "get"}, {"path", "mk_users/alice/tasks/t"}}, false},
    {"list another user's tasks", {{"op", "query"}, {"query", {{"collection", "mk_users/alice/tasks"}}}}, false},
    {"list the e-mail index", {{"op", "query"}, {"query", {{"collection", "mk_user_emails"}}}}, false},
    {"claim someone's project",
     write("mk_shared_projects/p1/meta/info", {{"ownerId", "alice"}, {"memberIds", json::array({"alice"})}}), false},
    {"forge an activity event", write("mk_shared_projects/p1/activity/a1", {{"actor", "alice"}}), false},
    {"listen to another user's tasks",
     {{"op", "listen"}, {"target", 1}, {"query", {{"collection", "mk_users/alice/tasks"}}}},
     true /* answered ok, then refused in a listenError */},
    {"read a profile's settings", {{"op", "get"}, {"path", "mk_users/alice/profile/settings"}}, true},
    {"write own task", write("mk_users/bob/tasks/x", json::object()), true},
};

MK_PRINT_ROW_AS(Attempt, name)

class RemoteRulesTest : public ServerFixture, public ::testing::WithParamInterface<Attempt> {
protected:
    // gtest makes a new fixture object for each row, so startServer runs again before every
    // attempt.
    void SetUp() override
    {
        ServerFixture::SetUp();
        startServer();
    }
};

} // namespace

TEST_P(RemoteRulesTest, GetsTheRulesVerdict)
{
    auto alice = connectAs("alice");
    // Alice's task has to be stored before bob asks, so the rows that read, list or listen to her
    // tasks aim at a document that exists.
    ASSERT_TRUE(alice->call(write("mk_users/alice/tasks/t", {{"title", "secret"}}))->value("ok", false));
    auto bob = connectAs("bob");
    const Attempt& a = GetParam();
    const auto answer = bob->call(a.request);
    ASSERT_TRUE(answer);
    if (!a.allowed) {
        ASSERT_TRUE(answer->contains("error")) << answer->dump();
        // The wording is checked too, so a request turned down for some other reason, such as a
        // bad shape, does not pass as a refusal by the rules.
        EXPECT_NE((*answer)["error"]["message"].get<std::string>().find("Missing or insufficient permissions"),
                  std::string::npos)
            << answer->dump();
        return;
    }
    EXPECT_TRUE(answer->value("ok", false)) << answer->dump();
    if (a.request["op"] == "listen") {
        // The refusal comes after the ok, so wait up to ten seconds for it; only the newest
        // message is looked at, and the empty check must come before back().
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !bob->received().empty() && bob->received().back().value("op", "") == "listenError"; },
            10'000));
        // 1 is the target number the listen row sends: nothing of alice's tasks may have been
        // delivered under it.
        EXPECT_TRUE(bob->deliveries(1).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Attempts, RemoteRulesTest, ::testing::ValuesIn(attempts),
                         [](const ::testing::TestParamInfo<Attempt>& param) {
                             // Row names hold spaces and apostrophes, which gtest does not take in
                             // a test name, so they are not passed on as they are.
                             return mk::test::paramName(param.index, param.param.name);
                         });
