#pragma once

namespace mk {

class DiagnosticLog;
class MacNavModel;
class Settings;
class ShellStore;
class StandInAccountSession;
class StandInAuthService;

// The long-lived services the main window's views read. The application
// object owns them all; views only borrow.
struct ShellServices {
    StandInAuthService* auth = nullptr;
    StandInAccountSession* account = nullptr;
    ShellStore* store = nullptr;
    MacNavModel* nav = nullptr;
    Settings* settings = nullptr;
    DiagnosticLog* log = nullptr;
};

} // namespace mk
