#pragma once

#include <QString>
#include <QUrl>

namespace mk {

// What the account sign-in screen shows besides its header and footer:
// ready, busy, offline, or an error line with a user-facing message. A busy
// sign-in whose browser could not be opened carries the address to open by
// hand.
struct SignInPhase {
    enum class Kind { ready, busy, offline, error };
    Kind kind = Kind::ready;
    QString message; // error only
    QUrl browserAddress; // busy only

    static SignInPhase ready() { return {}; }
    static SignInPhase busy() { return {Kind::busy, {}, {}}; }
    static SignInPhase busyWithoutBrowser(QUrl address) { return {Kind::busy, {}, std::move(address)}; }
    static SignInPhase offline() { return {Kind::offline, {}, {}}; }
    static SignInPhase error(QString message) { return {Kind::error, std::move(message), {}}; }

    bool isBusy() const { return kind == Kind::busy; }
    friend bool operator==(const SignInPhase&, const SignInPhase&) = default;
};

} // namespace mk
