#pragma once

#include "ui/components/TaskRowServices.h"

#include <functional>

class QWidget;

namespace mk {

class DiagnosticLog;
class MacNavModel;
class Settings;
class ShellStore;
class CorvaneAccountSession;
class AuthService;
class AlertPresenter;
class ConfirmationPresenter;
class DelayScheduler;
class FirestoreService;
class SheetPresenter;
class ShareService;
class ActivityService;

// The long-lived services the main window's views read. The application
// object owns them all; views only borrow.
struct ShellServices {
    AuthService* auth = nullptr;
    CorvaneAccountSession* account = nullptr;
    ShellStore* store = nullptr;
    MacNavModel* nav = nullptr;
    Settings* settings = nullptr;
    DiagnosticLog* log = nullptr;
    // The document store the screens list and edit; none without a backend.
    FirestoreService* firestore = nullptr;
    // Friend requests and sharing; none without a backend.
    ShareService* share = nullptr;
    // Shared projects' activity feeds; none without a backend.
    ActivityService* activity = nullptr;
    // Tests answer alerts and sheets and move time themselves; null takes
    // the real message box, window-modal sheets and the event loop.
    AlertPresenter* alerts = nullptr;
    SheetPresenter* sheets = nullptr;
    ConfirmationPresenter* confirmations = nullptr;
    DelayScheduler* scheduler = nullptr;
    // What task rows borrow. The main window fills it in for its screens,
    // with its own long-lived deferred completion.
    TaskRowServices rows{};
    // The settings screen of the sidebar's Settings item; the app builds it
    // with its own services. None leaves a placeholder.
    std::function<QWidget*(QWidget* parent)> makeSettings = {};
};

} // namespace mk
