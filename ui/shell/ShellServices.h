#pragma once

namespace mk {

class DiagnosticLog;
class MacNavModel;
class Settings;
class ShellStore;
class CorvaneAccountSession;
class AuthService;

// The long-lived services the main window's views read. The application
// object owns them all; views only borrow.
struct ShellServices {
    AuthService* auth = nullptr;
    CorvaneAccountSession* account = nullptr;
    ShellStore* store = nullptr;
    MacNavModel* nav = nullptr;
    Settings* settings = nullptr;
    DiagnosticLog* log = nullptr;
};

} // namespace mk
