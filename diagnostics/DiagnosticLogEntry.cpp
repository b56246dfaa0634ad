/*
 * Turns a log entry into a JSON object with four fixed keys and up to two exception keys.
 */
#include "diagnostics/DiagnosticLogEntry.h"

namespace mk {

nlohmann::json DiagnosticLogEntry::jsonObject() const
{
    nlohmann::json out = {
        {"ts", ts.toStdString()},
        {"level", level.toStdString()},
        {"category", category.toStdString()},
        {"msg", msg.toStdString()},
    };
    // Empty counts as absent, so a present key holds text.
    if (exceptionType && !exceptionType->isEmpty())
        out["exception_type"] = exceptionType->toStdString();
    if (exceptionMessage && !exceptionMessage->isEmpty())
        out["exception_message"] = exceptionMessage->toStdString();
    return out;
}

} // namespace mk
