/*
 * Gathers the borrowed services into the editor's own set, builds the sheet and gives it to the
 * sheet presenter to show over the screen.
 */
#include "ui/tasks/TaskEditorLauncher.h"

#include "platform/Clock.h"
#include "ui/components/SheetPresenter.h"
#include "ui/components/SystemDesktop.h"
#include "ui/tasks/TaskEditSheet.h"

namespace mk {

void openTaskEditor(const TaskRowServices& services, ConfirmationPresenter* confirmations, const MKTask& task,
                    bool isNewTask, QWidget* screen)
{
    // The sheet receives a pointer to this fallback, so it is static and outlives the call.
    static SystemDesktop systemDesktop;
    TaskEditSheet::Services editor;
    editor.store = services.store;
    editor.settings = services.settings;
    editor.clock = &Clock::orSystem(services.clock);
    editor.desktop = services.desktop ? services.desktop : &systemDesktop;
    editor.confirmations = confirmations;
    editor.sheets = services.sheets;
    auto* sheet = new TaskEditSheet(editor, task, isNewTask);
    SheetPresenter& sheets = SheetPresenter::orWindowModal(services.sheets);
    sheets.presentSheet(sheet, screen);
}

} // namespace mk
