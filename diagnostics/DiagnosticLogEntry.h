#pragma once

#include <QString>
#include <nlohmann/json.hpp>

#include <optional>

namespace mk {

// One entry of the diagnostic log's in-memory ring, already redacted.
struct DiagnosticLogEntry {
    QString ts;
    QString level;
    QString category;
    QString msg;
    std::optional<QString> exceptionType;
    std::optional<QString> exceptionMessage;

    // "ts", "level", "category", "msg", plus "exception_type" and
    // "exception_message" when present and not empty.
    nlohmann::json jsonObject() const;

    friend bool operator==(const DiagnosticLogEntry&, const DiagnosticLogEntry&) = default;
};

} // namespace mk
