#pragma once

namespace mk {

class Calendar;
class Clock;
class DeferredCompletion;
class DelayScheduler;
class Desktop;
class FirestoreService;
class Settings;
class SheetPresenter;
class TaskEditorPresenter;

// What every task row and list borrows from the main window: the store it
// reads projects from and writes to, and the long-lived helpers that outlive
// any one screen. A null member takes the shared default where one exists
// (event loop, system clock, current calendar, window-modal sheets); the
// store, the settings and the deferred completion have none.
struct TaskRowServices {
    FirestoreService* store = nullptr;
    Settings* settings = nullptr;
    DeferredCompletion* completion = nullptr;
    SheetPresenter* sheets = nullptr;
    TaskEditorPresenter* editor = nullptr;
    DelayScheduler* scheduler = nullptr;
    Desktop* desktop = nullptr;
    const Clock* clock = nullptr;
    const Calendar* calendar = nullptr;
};

} // namespace mk
