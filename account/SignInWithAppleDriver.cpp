/*
 * Refuses native Apple sign-in and supplies the factory for that driver.
 */
#include "account/SignInWithAppleDriver.h"

#include "account/CorvaneError.h"

namespace mk {

QCoro::Task<SignInWithAppleDriver::AppleAuthorization>
UnavailableSignInWithAppleDriver::authorize(std::optional<WindowAnchor>)
{
    throw CorvaneError::authorizationFailed(QStringLiteral("siwa_unavailable"));
    // Not reached, but it makes this a coroutine, so the error arrives when the task is awaited.
    co_return {};
}

SignInWithAppleDriverFactory UnavailableSignInWithAppleDriver::factory()
{
    return [](const CorvaneConfig&) { return std::make_unique<UnavailableSignInWithAppleDriver>(); };
}

} // namespace mk
