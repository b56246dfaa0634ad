#pragma once

#include <QString>

namespace mk {

// What the account sign-in screen shows besides its header and footer:
// ready, busy, offline, or an error line with a user-facing message.
struct SignInPhase {
    enum class Kind { ready, busy, offline, error };
    Kind kind = Kind::ready;
    QString message; // error only

    static SignInPhase ready() { return {}; }
    static SignInPhase busy() { return {Kind::busy, {}}; }
    static SignInPhase offline() { return {Kind::offline, {}}; }
    static SignInPhase error(QString message) { return {Kind::error, std::move(message)}; }

    bool isBusy() const { return kind == Kind::busy; }
    friend bool operator==(const SignInPhase&, const SignInPhase&) = default;
};

} // namespace mk
