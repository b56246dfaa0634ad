#pragma once

#include <QString>

#include <exception>

namespace mk {

// An error passed along with a log entry or a telemetry event: the name of
// its dynamic type and its user-facing description.
struct LoggedError {
    QString typeName;
    QString description;

    // The demangled dynamic type of the exception and its what() text.
    static LoggedError of(const std::exception& error);
};

// The demangled name of a C++ type as the compiler knows it, e.g. "mk::Foo::Bar".
QString demangledTypeName(const char* mangled);

} // namespace mk
