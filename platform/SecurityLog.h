#pragma once

#include <QHash>
#include <QString>
#include <mutex>

namespace mk {

// Lines an operator acts on when a service is attacked (passwords guessed,
// accounts made in bulk, a refresh token used twice), written as warnings in
// category "mk.security". A line names the kind of event, the client's
// address group or the account's id, and never a password, token, code or
// e-mail.
//
// Invariant: however many events come, each kind is written at most
// kPerWindow times a window of the caller's clock; the rest are counted and
// the count is told with the next line of that kind, so the log stays
// bounded and still says how much happened.
class SecurityLog {
public:
    static constexpr int kPerWindow = 5;
    static constexpr qint64 kWindowMs = 60'000;

    // Writes `line` for an event of `kind` at `nowMs`, unless its kind has
    // had its lines in this window. Whether it was written.
    bool note(const QString& kind, qint64 nowMs, const QString& line);

private:
    struct Window {
        qint64 startMs = 0;
        int written = 0;
        int held = 0;
    };
    std::mutex m_lock;
    QHash<QString, Window> m_windows;
};

} // namespace mk
