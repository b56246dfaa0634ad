#pragma once

#include <QString>

namespace mk {

// Messages to the system log (syslog) under the ident "marrowick". Safe to
// call from any thread. Messages go out as plain text, never as a format.
class SystemLog {
public:
    enum class Level { Debug, Info, Warning, Error };

    static void write(Level level, const QString& message);
    static void debug(const QString& message) { write(Level::Debug, message); }
    static void info(const QString& message) { write(Level::Info, message); }
    static void warning(const QString& message) { write(Level::Warning, message); }
    static void error(const QString& message) { write(Level::Error, message); }

    // The syslog priority a level is written with.
    static int priority(Level level);
};

} // namespace mk
