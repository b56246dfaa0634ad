#include "ui/tasks/TaskEditSheetPresenter.h"

#include "platform/Clock.h"
#include "ui/components/SheetPresenter.h"
#include "ui/components/SystemDesktop.h"
#include "ui/tasks/TaskEditSheet.h"

namespace mk {

TaskEditSheetPresenter::TaskEditSheetPresenter(const TaskRowServices& services, QWidget* window,
                                               ConfirmationPresenter* confirmations, QObject* parent)
    : QObject(parent), m_services(services), m_window(window), m_confirmations(confirmations)
{
}

void TaskEditSheetPresenter::openEditor(const MKTask& task) { open(task, false); }

void TaskEditSheetPresenter::openNewTask(const MKTask& task) { open(task, true); }

void TaskEditSheetPresenter::open(const MKTask& task, bool isNewTask)
{
    if (!m_services.store || !m_services.settings)
        return;
    static SystemDesktop systemDesktop;
    TaskEditSheet::Services services;
    services.store = m_services.store;
    services.settings = m_services.settings;
    services.clock = m_services.clock ? m_services.clock : &Clock::system();
    services.desktop = m_services.desktop ? m_services.desktop : &systemDesktop;
    services.confirmations = m_confirmations;
    services.sheets = m_services.sheets;
    auto* sheet = new TaskEditSheet(services, task, isNewTask);
    SheetPresenter& sheets = m_services.sheets ? *m_services.sheets : SheetPresenter::windowModal();
    sheets.presentSheet(sheet, m_window);
}

} // namespace mk
