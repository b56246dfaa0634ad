#pragma once

#include "cloud/identity/IdentityAccounts.h"
#include "cloud/identity/IdentityServer.h"
#include "platform/Clock.h"
#include "platform/Crypto.h"
#include "platform/QtHttpClient.h"
#include "support/BrowserStandIn.h"
#include "support/DPoPProofMaker.h"
#include "testkit/platform/FakeClock.h"

#include <QEventLoop>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <memory>

namespace mk::test {

// An identity stand-in on loopback with a pinned clock and cheap passwords,
// and the browser, PKCE and proof helpers its tests share.
class IdentityAccountsTest : public ::testing::Test {
public:
    static inline const QString email = QStringLiteral("ada@example.com");
    static inline const QString password = QStringLiteral("correct horse battery");

    struct Pkce {
        QString verifier;
        QString challenge;
    };

    void SetUp() override { startServer(); }

    // An empty folder means no store is opened. The ASSERTs in here leave only this function, not
    // its caller, so after a failure the test is marked failed but a SetUp that called it still
    // runs on.
    void startServer(const QString& storeFolder = {})
    {
        server = std::make_unique<IdentityServer>();
        IdentityAccountSettings settings;
        settings.passwordCost = ScryptCost::minimal();
        server->accounts().setSettings(settings);
        server->accounts().setClock(clock);
        if (!storeFolder.isEmpty()) {
            ASSERT_TRUE(server->accounts().openStore(storeFolder));
        }
        // Listening comes last, so that cost, clock and store are in place before the first
        // request can arrive. The URL helpers below depend on it too, as the port and key are
        // drawn here.
        ASSERT_TRUE(server->listen());
    }

    // The verifier is 32 random bytes as base64url, which gives 43 characters. The S256 challenge
    // is the hash of that text, not of the raw bytes, so hashing before encoding would make every
    // exchange fail.
    static Pkce newPkce()
    {
        const QString verifier = QString::fromLatin1(Crypto::base64UrlEncode(*Crypto::randomBytes(32)));
        return {verifier, QString::fromLatin1(Crypto::base64UrlEncode(Crypto::sha256(verifier.toLatin1())))};
    }

    QUrl url(const QString& path) const { return server->urlOf(path); }

    // The authorization URL the app opens, with parameters changed or
    // removed (an empty value removes one).
    QUrl authorizeUrl(const Pkce& pkce, const QString& state = QStringLiteral("state-1"),
                      const QList<QPair<QString, QString>>& changes = {}) const
    {
        QList<QPair<QString, QString>> items{{"response_type", "code"},
                                             {"client_id", "marrowick"},
                                             {"redirect_uri", "marrowick://auth/callback"},
                                             {"scope", "corvane.account"},
                                             {"state", state},
                                             {"nonce", "n-1"},
                                             {"code_challenge", pkce.challenge},
                                             {"code_challenge_method", "S256"},
                                             {"corvane_app_slug", "marrowick"},
                                             {"corvane_client_version", "1.0"},
                                             {"corvane_lib_version", "0.9.2"}};
        for (const auto& [name, value] : changes) {
            // The old entry goes first, so a name never appears twice. {"scope", "x"} takes out
            // the default scope and appends the new one at the end; {"state", ""} only takes state
            // out.
            items.removeIf([&](const auto& item) { return item.first == name; });
            if (!value.isEmpty())
                items.append({name, value});
        }
        QUrlQuery query;
        // QUrlQuery expects values that are already encoded, so the redirect goes in as
        // marrowick%3A%2F%2Fauth%2Fcallback and a reserved character in a value can't split the
        // query.
        for (const auto& [name, value] : items)
            query.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
        QUrl u = url(QStringLiteral("/authorize"));
        u.setQuery(query);
        return u;
    }

    static QString queryValue(const QUrl& u, const char* name)
    {
        return QUrlQuery(u).queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
    }

    // Signs in through the page (creating the account on first use) and
    // returns the code of the redirect.
    QString codeFor(const Pkce& pkce, const QString& action = QStringLiteral("sign_in"))
    {
        // A failed sign-in marks the test failed but does not stop it; the caller then gets
        // whatever code the redirect held, which is an empty string if there was none.
        const auto answer = browser.submitSignIn(authorizeUrl(pkce), email, password, action);
        EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
        return queryValue(answer.location, "code");
    }

    HttpResponse post(const QString& path, const QByteArray& body, HttpHeaders headers = {})
    {
        HttpRequest request;
        request.method = "POST";
        request.url = url(path);
        request.body = body;
        request.headers = std::move(headers);
        if (!request.header("Content-Type"))
            request.headers.append(HttpHeader{"Content-Type", "application/json"});
        // The reply comes through a callback, so a local loop keeps events running until it is
        // here. The callback writes to locals by reference, which holds only because this function
        // does not return before it has run.
        QEventLoop loop;
        HttpResponse answer;
        http.start(request, [&](HttpResponse r) {
            answer = std::move(r);
            loop.quit();
        });
        loop.exec();
        return answer;
    }

    HttpResponse postJson(const QString& path, const nlohmann::json& body, HttpHeaders headers = {})
    {
        return post(path, QByteArray::fromStdString(body.dump()), std::move(headers));
    }

    HttpResponse exchange(const QString& code, const Pkce& pkce,
                          const QString& redirect = QStringLiteral("marrowick://auth/callback"))
    {
        return postJson(IdentityAccounts::exchangePath, {{"app_slug", "marrowick"},
                                                         {"code", code.toStdString()},
                                                         {"code_verifier", pkce.verifier.toStdString()},
                                                         {"redirect_uri", redirect.toStdString()},
                                                         {"client_version", "1.0"}});
    }

    HttpResponse refresh(const QString& refreshToken)
    {
        return postJson(
            IdentityAccounts::refreshPath,
            {{"app_slug", "marrowick"}, {"refresh_token", refreshToken.toStdString()}, {"client_version", "1.0"}});
    }

    // A signed-in session: the exchange's answer.
    nlohmann::json signIn(const QString& action = QStringLiteral("create_account"))
    {
        const Pkce pkce = newPkce();
        const HttpResponse answer = exchange(codeFor(pkce, action), pkce);
        EXPECT_EQ(answer.statusCode, 200) << answer.body.toStdString();
        // With exceptions off, a body that is not JSON gives a discarded value instead of a throw,
        // so the status check above is still what gets reported.
        return nlohmann::json::parse(answer.body.toStdString(), nullptr, false);
    }

    qint64 nowSeconds() const { return clock.now().micros / 1'000'000; }

    // A bearer request with a proof from `maker` for this path and method.
    HttpResponse bearer(const QString& path, const QString& cas, const testkit::DPoPProofMaker& maker,
                        const testkit::DPoPProofMaker::Options& options = {}, std::optional<qint64> iat = {})
    {
        // Unless a test sets iat, the proof is dated by the pinned clock, so it stays fresh
        // however far the clock was advanced.
        const QByteArray proof = maker.make("POST", url(path), cas, iat.value_or(nowSeconds()), options);
        return bearerWithProof(path, cas, proof);
    }

    HttpResponse bearerWithProof(const QString& path, const QString& cas, const QByteArray& proof)
    {
        HttpHeaders headers{{"Authorization", "Bearer " + cas.toUtf8()}};
        if (!proof.isEmpty())
            headers.append(HttpHeader{"DPoP", proof});
        // Revoke is sent with an empty body; the other bearer routes get the app's slug.
        const QByteArray body = path == IdentityAccounts::revokePath ? QByteArray() : R"({"app_slug":"marrowick"})";
        return post(path, body, headers);
    }

    static nlohmann::json body(const HttpResponse& r)
    {
        return nlohmann::json::parse(r.body.toStdString(), nullptr, false);
    }
    // Gives an empty string when the body is no JSON object or has no textual error, so a
    // comparison fails plainly instead of throwing.
    static std::string errorOf(const HttpResponse& r)
    {
        const auto b = body(r);
        return b.is_object() && b.contains("error") && b["error"].is_string() ? b["error"].get<std::string>() : "";
    }
    // A missing key reads as empty, but a value that is not text, or a body that is not an object,
    // throws.
    static QString text(const nlohmann::json& j, const char* key) { return QString::fromStdString(j.value(key, "")); }

    // Declared before the server and so destroyed after it: the server still goes by this clock
    // when a test advances it later.
    FakeClock clock;
    std::unique_ptr<IdentityServer> server;
    QtHttpClient http;
    testkit::BrowserStandIn browser;
};

} // namespace mk::test
