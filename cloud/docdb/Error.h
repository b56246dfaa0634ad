#pragma once

#include "platform/Expected.h"

#include <QString>
#include <optional>
#include <utility>
#include <variant>

namespace mk::docdb {

// The hosted database's status codes, so callers can branch on the same
// conditions they would see from it.
enum class ErrorCode {
    cancelled,
    unknown,
    invalidArgument,
    deadlineExceeded,
    notFound,
    alreadyExists,
    permissionDenied,
    resourceExhausted,
    failedPrecondition,
    aborted,
    outOfRange,
    unimplemented,
    internal,
    unavailable,
    dataLoss,
    unauthenticated,
};

QString errorCodeName(ErrorCode code);

struct Error {
    ErrorCode code = ErrorCode::unknown;
    QString message;

    static Error permissionDenied();
    static Error invalidArgument(const QString& message) { return {ErrorCode::invalidArgument, message}; }
    static Error notFound(const QString& message) { return {ErrorCode::notFound, message}; }
    static Error dataLoss(const QString& message) { return {ErrorCode::dataLoss, message}; }
    static Error internal(const QString& message) { return {ErrorCode::internal, message}; }
    static Error aborted(const QString& message) { return {ErrorCode::aborted, message}; }
    static Error unavailable(const QString& message) { return {ErrorCode::unavailable, message}; }

    // A document larger than the database keeps (the one home of that
    // refusal's words, which travel to remote clients as they are).
    static Error documentTooLarge(const QString& path, qsizetype bytes, qsizetype limit);
    // How large the refused document was and the limit, when this is that
    // refusal: a write that can never succeed as it is, not a failure to
    // try again.
    struct TooLarge {
        qint64 bytes = 0;
        qint64 limit = 0;
    };
    std::optional<TooLarge> tooLarge() const;

    // What a result holds before it is known.
    static Error noResult() { return {ErrorCode::unknown, QStringLiteral("No result.")}; }

    QString toString() const { return errorCodeName(code) + QStringLiteral(": ") + message; }
    friend bool operator==(const Error&, const Error&) = default;
};

// What a write reports when it completes: nothing, or why it failed.
using Status = std::optional<Error>;

// A value or the error that prevented it.
template <typename T>
class Result : public Expected<T, Error> {
public:
    using Expected<T, Error>::Expected;
    Status status() const { return this->ok() ? Status{} : Status{this->error()}; }
};

} // namespace mk::docdb
