#pragma once

#include "platform/Timestamp.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace mk {

struct LoggedError;

// The pure functions that let error telemetry count one fault as one thing
// whatever user data its message carries, and that stand in for the install
// id on the wire. Safe on any thread.
class ErrorEventDigest {
public:
    ErrorEventDigest() = delete;

    // Fixed for every installation; mixed into the daily token.
    static inline const QString kTelemetryLabel = QStringLiteral("marrowick-errtel");

    // The message with e-mails, date-times, UUIDs, account ids, paths, hex
    // runs and long numbers replaced by tokens, lower-cased, single-spaced.
    static QString normalizeMessage(const QString& message, const std::optional<QString>& exceptionType);
    // The innermost name of the error's type: "mk::Outer::Inner" gives "Inner".
    static QString typeName(const LoggedError& error);
    // 12 hex characters over the first three cleaned frames.
    static QString computeFrameDigest(const QStringList& frames);
    // 16 hex characters over slug, platform, severity, category, template and
    // frame digest (empty when none).
    static QString fingerprint(const QString& appSlug, const QString& platform, const QString& severity,
                               const QString& category, const QString& messageTemplate,
                               const std::optional<QString>& frameDigest);
    // yyyy-MM-dd in UTC.
    static QString utcDateString(Timestamp now);
    static QString utcDateString();
    // 16 hex characters; changes at 00:00 UTC.
    static QString computeDailyToken(const QString& installId, Timestamp now);
    static QString computeDailyToken(const QString& installId);

    // The first n lower-case hex digits of the SHA-256 of the text's UTF-8.
    static QString hexDigest(const QString& text, int n);
};

} // namespace mk
