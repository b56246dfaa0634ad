#pragma once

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

    QString toString() const { return errorCodeName(code) + QStringLiteral(": ") + message; }
    friend bool operator==(const Error&, const Error&) = default;
};

// What a write reports when it completes: nothing, or why it failed.
using Status = std::optional<Error>;

// A value or the error that prevented it.
template <typename T>
class Result {
public:
    // An unknown error, so results can be declared before they are known.
    Result() : m_state(Error{ErrorCode::unknown, QStringLiteral("No result.")}) {}
    Result(T value) : m_state(std::move(value)) {}
    Result(Error error) : m_state(std::move(error)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<0>(m_state); }
    T& value() & { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    const T& operator*() const& { return value(); }
    T& operator*() & { return value(); }
    const T* operator->() const { return &value(); }
    T* operator->() { return &value(); }

    const Error& error() const { return std::get<1>(m_state); }
    Status status() const { return ok() ? Status{} : Status{error()}; }

private:
    std::variant<T, Error> m_state;
};

} // namespace mk::docdb
