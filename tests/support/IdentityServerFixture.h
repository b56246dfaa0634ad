#pragma once

#include "cloud/identity/IdentityServer.h"
#include "platform/QtHttpClient.h"

#include <gtest/gtest.h>

namespace mk::test {

// The identity stand-in listening on loopback and a real HTTP client to reach
// it: where every test of a client of the identity server starts. `Base` lets
// a fixture that needs more (a temporary directory) keep its own base.
template <typename Base = ::testing::Test>
class IdentityServerFixture : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        ASSERT_TRUE(server.listen());
    }

    IdentityServer server{IdentityServer::RequestLog::recorded};
    QtHttpClient http;
};

} // namespace mk::test
