// Feeds arbitrary bytes to what a signed-in client reaches over its
// WebSocket: the request is read as the server reads it (JSON, then the wire
// decoders for paths, writes, reads and queries) and run against a database
// with the app's access rules as a user, so the rules see hostile inputs
// too. Every input must be answered with a result or an error.
#include "access/AccessRules.h"
#include "cloud/docdb/Engine.h"
#include "cloud/docdb/Wire.h"

#include <QTemporaryDir>
#include <cstdint>
#include <nlohmann/json.hpp>

using namespace mk::docdb;
using json = nlohmann::json;

namespace {

struct World {
    QTemporaryDir dir;
    std::shared_ptr<Engine> engine;
    Access user{CallerIdentity{QStringLiteral("alice"), std::nullopt, QStringLiteral("alice@example.com")}, false};

    World()
    {
        auto opened = Engine::open(dir.filePath(QStringLiteral("docs.db")));
        if (!opened.ok())
            std::abort();
        engine = *opened;
        engine->setRules(mk::AccessRules::all());
        // Something for the rules to look up: a friend's settings and a
        // project shared with alice.
        const Access admin{std::nullopt, true};
        std::vector<Mutation> seed;
        for (const auto& [path, data] : std::vector<std::pair<QString, Map>>{
                 {QStringLiteral("mk_users/bob/profile/settings"),
                  Map{{QStringLiteral("allowNewFriends"), Value(false)}}},
                 {QStringLiteral("mk_shared_projects/p/meta/info"),
                  Map{{QStringLiteral("ownerId"), Value(QStringLiteral("bob"))},
                      {QStringLiteral("memberIds"),
                       Value(Array{Value(QStringLiteral("bob")), Value(QStringLiteral("alice"))})}}}}) {
            Mutation m;
            m.kind = Mutation::Kind::set;
            m.path = ResourcePath::parse(path);
            m.data = data;
            seed.push_back(std::move(m));
        }
        if (engine->commit(admin, std::move(seed)))
            std::abort();
    }
};

World& world()
{
    static World w;
    return w;
}

void run(const json& request)
{
    if (!request.is_object() || !request.contains("op") || !request["op"].is_string())
        return;
    World& w = world();
    const std::string op = request["op"].get<std::string>();
    if (op == "get" && request.contains("path") && request["path"].is_string()) {
        (void)w.engine->get(w.user, ResourcePath::parse(QString::fromStdString(request["path"].get<std::string>())));
    } else if (op == "query" && request.contains("query")) {
        if (auto query = wire::toQuery(request["query"]); query.ok())
            (void)w.engine->runQuery(w.user, *query);
    } else if (op == "commit" && request.contains("writes") && request["writes"].is_array()) {
        std::vector<Mutation> mutations;
        for (const json& write : request["writes"]) {
            auto m = wire::toMutation(write);
            if (!m.ok())
                return;
            mutations.push_back(std::move(*m));
        }
        std::vector<Engine::ReadVersion> reads;
        if (request.contains("reads") && request["reads"].is_array()) {
            for (const json& r : request["reads"]) {
                if (!r.is_object() || !r.contains("path") || !r["path"].is_string() || !r.contains("version") ||
                    !r["version"].is_number_integer())
                    return;
                ResourcePath path = ResourcePath::parse(QString::fromStdString(r["path"].get<std::string>()));
                if (!path.isDocument())
                    return;
                reads.push_back({std::move(path), r["version"].get<qint64>()});
            }
        }
        bool conflict = false;
        (void)w.engine->commit(w.user, std::move(mutations), reads, request.contains("reads") ? &conflict : nullptr);
    } else if (op == "snapshot") {
        // What a client decodes from the server, for completeness.
        (void)wire::toSnapshot(request.value("doc", json()));
        (void)wire::toQuerySnapshot(request.value("snapshot", json()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const json request = json::parse(data, data + size, nullptr, false);
    if (request.is_discarded())
        return 0;
    run(request);
    return 0;
}
