// A raw client naming a document whose id ends in a lone UTF-16 surrogate
// (written as a JSON escape, the only way valid UTF-8 text can carry one):
// every route refuses it, whatever the collection, and nothing is stored.
#include "ServerFixture.h"

#include "cloud/docdb/PostgresStorage.h"
#include "testkit/cloud/docdb/TestDatabase.h"
#include "testkit/cloud/postgres/PostgresCluster.h"

#include <QCoro/QCoroTask>
#include <QTest>

using mk::server::test::ServerFixture;
using json = nlohmann::json;
using namespace mk;

namespace {

class LoneSurrogatePathTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        QString why;
        cloud::testkit::PostgresCluster* cluster = cloud::testkit::PostgresCluster::shared(&why);
        if (!cluster)
            GTEST_SKIP() << "no PostgreSQL: " << why.toStdString();
        m_database = cluster->createDatabase(&why);
        ASSERT_FALSE(m_database.isEmpty()) << why.toStdString();
    }

    QString m_database;
};

// A request as text, with `@P` standing for the path exactly as written and
// `@I` for its id (and listener target).
struct Route {
    const char* name;
    const char* request;
};

} // namespace

TEST_F(LoneSurrogatePathTest, EveryRouteRefusesItInEveryCollection)
{
    startServer(m_database);
    auto carol = connectAs("carol");

    const char* const collections[] = {"mk_users/carol/tasks",
                                       "mk_users/carol/notes",
                                       "mk_users/carol/projects",
                                       "mk_users/carol/templates",
                                       "mk_users/carol/shared_templates",
                                       "mk_shared_projects/p1/notes"};
    // The plain id first: each route reaches the server as a request.
    const char* const ids[] = {"n", R"(n\ud800)", R"(n\udc00)", R"(n\udc00\ud800)"};
    const Route routes[] = {
        {"set", R"({"id":@I,"op":"commit","writes":[{"kind":"set","path":"@P","data":{"x":{"i":1}}}]})"},
        {"update", R"({"id":@I,"op":"commit","writes":[{"kind":"update","path":"@P","data":{"x":{"i":1}}}]})"},
        {"remove", R"({"id":@I,"op":"commit","writes":[{"kind":"remove","path":"@P"}]})"},
        {"batch", R"({"id":@I,"op":"commit","writes":[{"kind":"set","path":"mk_users/carol/tasks/ok","data":{}},)"
                  R"({"kind":"set","path":"@P","data":{}}]})"},
        {"transaction read", R"({"id":@I,"op":"commit","writes":[],"reads":[{"path":"@P","version":0}]})"},
        {"get", R"({"id":@I,"op":"get","path":"@P"})"},
        {"listen", R"({"id":@I,"op":"listen","target":@I,"path":"@P"})"},
        {"query under it", R"({"id":@I,"op":"query","query":{"collection":"@P/items"}})"},
        {"listen under it", R"({"id":@I,"op":"listen","target":@I,"query":{"collection":"@P/items"}})"},
    };
    qint64 next = 1000;
    for (const char* collection : collections) {
        for (const char* id : ids) {
            for (const Route& route : routes) {
                const QString path = QString::fromLatin1(collection) + QLatin1Char('/') + QString::fromLatin1(id);
                SCOPED_TRACE(std::string(route.name) + " of " + path.toStdString());
                const size_t before = carol->received().size();
                const QString request = QString::fromLatin1(route.request)
                                            .replace(QLatin1String("@P"), path)
                                            .replace(QLatin1String("@I"), QString::number(++next));
                carol->sendRaw(request);
                // Its answer, or the refusal of text that named no request.
                const auto answer = [&]() -> std::optional<json> {
                    const auto& all = carol->received();
                    for (size_t i = before; i < all.size(); ++i)
                        if (all[i].is_object() && all[i].contains("id") &&
                            (all[i]["id"].is_null() || all[i]["id"] == next))
                            return all[i];
                    return std::nullopt;
                };
                ASSERT_TRUE(QTest::qWaitFor([&] { return answer().has_value(); }, 10'000));
                const json told = *answer();
                if (QLatin1String(id) == QLatin1String("n")) {
                    EXPECT_EQ(told.dump().find("Malformed request"), std::string::npos) << told.dump();
                    continue;
                }
                EXPECT_TRUE(told.contains("error") || told.value("op", "") == "listenError") << told.dump();
                EXPECT_FALSE(told.value("ok", false)) << told.dump();
            }
        }
    }

    // Nothing but the plain ids was stored: a document's only neighbour in
    // its collection is the one named without a surrogate.
    for (const char* collection : collections) {
        SCOPED_TRACE(collection);
        const auto listed = carol->call({{"op", "query"}, {"query", {{"collection", collection}}}});
        ASSERT_TRUE(listed) << "no answer";
        if (!listed->value("ok", false))
            continue; // a collection carol may not list
        for (const json& doc : (*listed)["snapshot"]["docs"])
            EXPECT_TRUE(doc.value("path", "").ends_with("/n") || doc.value("path", "").ends_with("/ok")) << doc.dump();
    }
}
