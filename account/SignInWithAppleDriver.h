#pragma once

#include "account/CorvaneConfig.h"
#include "account/WindowAnchor.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace mk {

// The native Sign in with Apple request. This desktop has none, so the
// shipped driver fails at once and the sign-in screen falls back to the
// browser with the Apple hint; tests put a fake in its place.
class SignInWithAppleDriver {
public:
    struct AppleAuthorization {
        QString authorizationCode;
        std::optional<QString> identityToken;
        QString userIdentifier;
        std::optional<QString> givenName;
        std::optional<QString> familyName;
        std::optional<QString> email;
    };

    virtual ~SignInWithAppleDriver() = default;

    // Throws CorvaneError: authorizationCancelled when the user closes the
    // request, authorizationFailed with a reason otherwise.
    virtual QCoro::Task<AppleAuthorization> authorize(std::optional<WindowAnchor> anchor) = 0;
};

using SignInWithAppleDriverFactory = std::function<std::unique_ptr<SignInWithAppleDriver>(const CorvaneConfig&)>;

// Fails every request with authorizationFailed("siwa_unavailable").
class UnavailableSignInWithAppleDriver final : public SignInWithAppleDriver {
public:
    QCoro::Task<AppleAuthorization> authorize(std::optional<WindowAnchor> anchor) override;

    static SignInWithAppleDriverFactory factory();
};

} // namespace mk
