/*
 * Gives the auth tests a common base: a server with a fresh key on a clock that the test moves,
 * and helpers to make custom tokens, await tasks, and take token parts to and from JSON. The
 * describe and PrintTo functions turn results and codes into readable failure messages.
 */
#pragma once

#include "cloud/auth/Auth.h"
#include "cloud/auth/AuthServer.h"
#include "cloud/auth/Jwt.h"
#include "platform/Clock.h"
#include "platform/Crypto.h"
#include "testkit/platform/FakeClock.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace mk::auth {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AuthErrorCode.
inline void PrintTo(AuthErrorCode code, std::ostream* os)
{
    *os << authErrorCodeName(code).toStdString();
}

} // namespace mk::auth

namespace mk::auth::test {

inline std::string describe(const AuthError& e)
{
    return e.toString().toStdString();
}

// Asks for the error only when there is one, so it can be streamed for any result.
template <typename T>
std::string describe(const AuthResult<T>& r)
{
    return r.ok() ? std::string("ok") : describe(r.error());
}

// A server on a fake clock with a fresh in-memory key.
class AuthTest : public ::testing::Test {
protected:
    FakeClock clock;
    // The server's initializer uses the clock and the key, so both must be declared before it.
    P256PrivateKey key = newKey();
    std::shared_ptr<AuthServer> server = std::make_shared<AuthServer>(key, AuthServer::defaultProjectId, clock);

    // Runs while members are being initialized, where a fatal assertion cannot be used, hence the
    // exception.
    static P256PrivateKey newKey()
    {
        auto key = P256PrivateKey::generate();
        if (!key)
            throw std::runtime_error("libcrypto cannot generate a key");
        return *key;
    }

    QString customToken(const QString& uid, const docdb::Map& claims = {})
    {
        auto token = server->createCustomToken(uid, claims);
        EXPECT_TRUE(token.ok()) << describe(token);
        return token.ok() ? *token : QString();
    }

    template <typename T>
    static auto wait(QCoro::Task<T>&& task)
    {
        return QCoro::waitFor(std::move(task));
    }

    // The JSON of one part of a compact token (0 header, 1 payload).
    static nlohmann::json part(const QString& token, int index)
    {
        // An index past the last part gives empty bytes. Bad base64url gives a null JSON value,
        // and bad JSON a discarded one, without an exception.
        const auto bytes = Crypto::base64UrlDecode(token.toLatin1().split('.').value(index));
        return bytes ? nlohmann::json::parse(bytes->toStdString(), nullptr, false) : nlohmann::json();
    }

    static QString encodePart(const nlohmann::json& j)
    {
        return QString::fromLatin1(Crypto::base64UrlEncode(QByteArray::fromStdString(j.dump())));
    }
};

} // namespace mk::auth::test
