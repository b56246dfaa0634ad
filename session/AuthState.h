#pragma once

#include "cloud/auth/User.h"

#include <optional>

namespace mk {

// What the auth-state service publishes: unknown until the hosted-database
// client reports, then signed in with its user or signed out.
struct AuthState {
    enum class Kind { unknown, signedOut, signedIn };

    Kind kind = Kind::unknown;
    std::optional<auth::User> user; // set exactly when signed in

    static AuthState unknown() { return {}; }
    static AuthState signedOut() { return {Kind::signedOut, std::nullopt}; }
    static AuthState signedIn(auth::User user) { return {Kind::signedIn, std::move(user)}; }

    bool isSignedIn() const { return kind == Kind::signedIn; }
    friend bool operator==(const AuthState&, const AuthState&) = default;
};

} // namespace mk
