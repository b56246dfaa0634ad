/*
 * Gives error codes their hyphenated names and builds the refusals whose wording is fixed. The
 * sizes in a too-large refusal travel only inside its message: documentTooLarge writes them there
 * and tooLarge reads them back, so the sentence and the pattern must change together.
 */
#include "cloud/docdb/Error.h"

#include <QRegularExpression>

namespace mk::docdb {

QString errorCodeName(ErrorCode code)
{
    switch (code) {
    case ErrorCode::cancelled: return QStringLiteral("cancelled");
    case ErrorCode::unknown: return QStringLiteral("unknown");
    case ErrorCode::invalidArgument: return QStringLiteral("invalid-argument");
    case ErrorCode::deadlineExceeded: return QStringLiteral("deadline-exceeded");
    case ErrorCode::notFound: return QStringLiteral("not-found");
    case ErrorCode::alreadyExists: return QStringLiteral("already-exists");
    case ErrorCode::permissionDenied: return QStringLiteral("permission-denied");
    case ErrorCode::resourceExhausted: return QStringLiteral("resource-exhausted");
    case ErrorCode::failedPrecondition: return QStringLiteral("failed-precondition");
    case ErrorCode::aborted: return QStringLiteral("aborted");
    case ErrorCode::outOfRange: return QStringLiteral("out-of-range");
    case ErrorCode::unimplemented: return QStringLiteral("unimplemented");
    case ErrorCode::internal: return QStringLiteral("internal");
    case ErrorCode::unavailable: return QStringLiteral("unavailable");
    case ErrorCode::dataLoss: return QStringLiteral("data-loss");
    case ErrorCode::unauthenticated: return QStringLiteral("unauthenticated");
    }
    // Reached only by a value that is no enumerator, such as a number cast to ErrorCode. The
    // switch has no default, so a compiler can warn when a new code lacks its name.
    return QStringLiteral("unknown");
}

Error Error::documentTooLarge(const QString& path, qsizetype bytes, qsizetype limit)
{
    return invalidArgument(
        QStringLiteral("The document %1 is %2 bytes encoded; at most %3 are allowed.").arg(path).arg(bytes).arg(limit));
}

std::optional<Error::TooLarge> Error::tooLarge() const
{
    // Anchored at both ends, so a message that merely quotes the refusal does not match. "The
    // document a/b is 2000 bytes encoded; at most 1000 are allowed." yields bytes 2000 and limit
    // 1000.
    static const QRegularExpression form(
        QStringLiteral("^The document .+ is (\\d+) bytes encoded; at most (\\d+) are allowed\\.$"));
    // The same words under another code do not count as this refusal.
    if (code != ErrorCode::invalidArgument)
        return std::nullopt;
    const auto m = form.match(message);
    if (!m.hasMatch())
        return std::nullopt;
    return TooLarge{m.captured(1).toLongLong(), m.captured(2).toLongLong()};
}

Error Error::permissionDenied()
{
    return {ErrorCode::permissionDenied, QStringLiteral("Missing or insufficient permissions.")};
}

} // namespace mk::docdb
