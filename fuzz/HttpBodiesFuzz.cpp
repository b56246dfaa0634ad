// Feeds arbitrary bodies to the HTTP routes a client reaches without signing
// in: the first byte picks the route, the rest is its body. The identity
// routes answer through the identity server as the network server calls it;
// the auth routes' tokens go to the token checks; the functions' data to the
// wire decoder. Every body must get an answer, never a crash.
#include "cloud/auth/AuthServer.h"
#include "cloud/docdb/Wire.h"
#include "cloud/http/LocalHttpServer.h"
#include "cloud/identity/IdentityServer.h"
#include "platform/P256PrivateKey.h"

#include <QCoreApplication>
#include <QHttpServerResponse>
#include <cstdint>
#include <nlohmann/json.hpp>

using json = nlohmann::json;

namespace {

struct World {
    int argc = 1;
    char name[8] = "fuzz";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    mk::IdentityServer identity;
    std::shared_ptr<mk::auth::AuthServer> auth;
    QList<mk::IdentityRoute> routes = mk::IdentityServer::routes();

    World()
    {
        auto key = mk::P256PrivateKey::generate();
        if (!key)
            std::abort();
        auth = std::make_shared<mk::auth::AuthServer>(*key, mk::auth::AuthServer::defaultProjectId);
    }
};

World& world()
{
    static World w;
    return w;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    World& w = world();
    const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const int pick = data[0] % (int(w.routes.size()) + 2);
    if (pick < w.routes.size()) {
        const mk::IdentityRoute& route = w.routes[pick];
        if (body.size() > route.maxBodyBytes)
            return 0; // refused from its length before any of it is read
        QUrl url(QStringLiteral("http://127.0.0.1:8443"));
        url.setPath(route.underPrefix ? route.path + QStringLiteral("marrowick") : route.path);
        for (const QByteArray& type :
             {QByteArrayLiteral("application/json"), QByteArrayLiteral("application/x-www-form-urlencoded"),
              QByteArrayLiteral("multipart/form-data; boundary=b")}) {
            mk::LocalHttpRequest request{"POST", url, {{"Content-Type", type}}, body, "127.0.0.1"};
            w.identity.answer(request, QUrl(QStringLiteral("http://127.0.0.1:8443")), [](QHttpServerResponse&&) {});
        }
        return 0;
    }
    // The auth and functions routes: a JSON object around a token or data.
    const json parsed = json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return 0;
    if (pick == w.routes.size()) {
        for (const char* key : {"customToken", "refreshToken", "idToken"}) {
            if (!parsed.contains(key) || !parsed[key].is_string())
                continue;
            const QString token = QString::fromStdString(parsed[key].get<std::string>());
            (void)w.auth->verifyIdToken(token);
            (void)w.auth->refreshIdToken(token);
            if (auto grant = w.auth->exchangeCustomToken(token); grant.ok())
                std::abort(); // nothing but the server's own key signs one
        }
    } else if (parsed.contains("data")) {
        (void)mk::docdb::wire::toMap(parsed["data"]);
    }
    return 0;
}
