/*
 * Both entry points go through one open call, told apart by the new-task flag, which hands the
 * borrowed services to the editor launcher.
 */
#include "ui/tasks/TaskEditSheetPresenter.h"

#include "ui/tasks/TaskEditorLauncher.h"

#include <QWidget>

namespace mk {

TaskEditSheetPresenter::TaskEditSheetPresenter(const TaskRowServices& services, QWidget* window,
                                               ConfirmationPresenter* confirmations, QObject* parent)
    : QObject(parent), m_services(services), m_window(window), m_confirmations(confirmations)
{
}

void TaskEditSheetPresenter::openEditor(const MKTask& task)
{
    open(task, false);
}

void TaskEditSheetPresenter::openNewTask(const MKTask& task)
{
    open(task, true);
}

void TaskEditSheetPresenter::open(const MKTask& task, bool isNewTask)
{
    // Without a store or settings the request is dropped silently; the launcher has fallbacks for
    // other services but none for these two.
    if (!m_services.store || !m_services.settings)
        return;
    openTaskEditor(m_services, m_confirmations, task, isNewTask, m_window);
}

} // namespace mk
