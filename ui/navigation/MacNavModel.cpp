#include "ui/navigation/MacNavModel.h"

namespace mk {

MacNavModel::MacNavModel(QObject* parent)
    : QObject(parent)
{
}

void MacNavModel::setSelection(MacSidebarItem item)
{
    if (m_selection == item)
        return;
    m_selection = item;
    emit selectionChanged(item);
}

void MacNavModel::setPendingNewTask(bool pending)
{
    if (m_pendingNewTask == pending)
        return;
    m_pendingNewTask = pending;
    emit pendingNewTaskChanged(pending);
}

void MacNavModel::setPendingSearch(bool pending)
{
    if (m_pendingSearch == pending)
        return;
    m_pendingSearch = pending;
    emit pendingSearchChanged(pending);
}

void MacNavModel::setPendingNewProject(bool pending)
{
    if (m_pendingNewProject == pending)
        return;
    m_pendingNewProject = pending;
    emit pendingNewProjectChanged(pending);
}

void MacNavModel::setPendingNewTemplate(bool pending)
{
    if (m_pendingNewTemplate == pending)
        return;
    m_pendingNewTemplate = pending;
    emit pendingNewTemplateChanged(pending);
}

void MacNavModel::requestNewTask()
{
    setSelection(MacSidebarItem::today);
    setPendingNewTask(true);
    emit newTaskTokenChanged(++m_newTaskToken);
}

void MacNavModel::requestSearch()
{
    setSelection(MacSidebarItem::today);
    setPendingSearch(true);
    emit searchTokenChanged(++m_searchToken);
}

void MacNavModel::requestNewProject()
{
    setSelection(MacSidebarItem::projects);
    setPendingNewProject(true);
    emit newProjectTokenChanged(++m_newProjectToken);
}

void MacNavModel::requestNewTemplate()
{
    setSelection(MacSidebarItem::templates);
    setPendingNewTemplate(true);
    emit newTemplateTokenChanged(++m_newTemplateToken);
}

} // namespace mk
