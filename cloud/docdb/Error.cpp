#include "cloud/docdb/Error.h"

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
    return QStringLiteral("unknown");
}

Error Error::permissionDenied()
{
    return {ErrorCode::permissionDenied, QStringLiteral("Missing or insufficient permissions.")};
}

} // namespace mk::docdb
