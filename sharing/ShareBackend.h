#pragma once

#include <QString>
#include <functional>

namespace mk {

namespace docdb {
class Database;
}
namespace functions {
class Functions;
}
class AuthAccess;
class Clock;
class DataIdentity;
class DiagnosticLog;

// What every sharing service reaches the world through. Kept apart from the
// services so that a screen building the facade needs none of their headers.
struct ShareBackend {
    docdb::Database* db = nullptr; // none: nobody is signed in
    functions::Functions* functions = nullptr;
    AuthAccess* auth = nullptr;
    DataIdentity* identity = nullptr; // DataIdentity::shared() when null
    DiagnosticLog* log = nullptr; // DiagnosticLog::shared() when null
    const Clock* clock = nullptr; // the wall clock when null
    // Draws a friend code; generateCode() when null. Tests make clashes.
    std::function<QString()> drawCode;
};

} // namespace mk
