#include "ui/navigation/MacNavModel.h"

namespace mk {

namespace {

// Publishes a value only when it really changes, so a listener never hears
// the same selection or flag twice.
template <typename T>
void change(MacNavModel* model, T& field, T value, void (MacNavModel::*changed)(T))
{
    if (field == value)
        return;
    field = value;
    emit(model->*changed)(value);
}

} // namespace

MacNavModel::MacNavModel(QObject* parent) : QObject(parent) {}

void MacNavModel::setSelection(MacSidebarItem item)
{
    change(this, m_selection, item, &MacNavModel::selectionChanged);
}

void MacNavModel::setPendingNewTask(bool pending)
{
    change(this, m_pendingNewTask, pending, &MacNavModel::pendingNewTaskChanged);
}

void MacNavModel::setPendingSearch(bool pending)
{
    change(this, m_pendingSearch, pending, &MacNavModel::pendingSearchChanged);
}

void MacNavModel::setPendingNewProject(bool pending)
{
    change(this, m_pendingNewProject, pending, &MacNavModel::pendingNewProjectChanged);
}

void MacNavModel::setPendingNewTemplate(bool pending)
{
    change(this, m_pendingNewTemplate, pending, &MacNavModel::pendingNewTemplateChanged);
}

void MacNavModel::request(MacSidebarItem section, void (MacNavModel::*setPending)(bool), int& token,
                          void (MacNavModel::*tokenChanged)(int))
{
    setSelection(section);
    (this->*setPending)(true);
    emit(this->*tokenChanged)(++token);
}

void MacNavModel::requestNewTask()
{
    request(MacSidebarItem::today, &MacNavModel::setPendingNewTask, m_newTaskToken, &MacNavModel::newTaskTokenChanged);
}

void MacNavModel::requestSearch()
{
    request(MacSidebarItem::today, &MacNavModel::setPendingSearch, m_searchToken, &MacNavModel::searchTokenChanged);
}

void MacNavModel::requestNewProject()
{
    request(MacSidebarItem::projects, &MacNavModel::setPendingNewProject, m_newProjectToken,
            &MacNavModel::newProjectTokenChanged);
}

void MacNavModel::requestNewTemplate()
{
    request(MacSidebarItem::templates, &MacNavModel::setPendingNewTemplate, m_newTemplateToken,
            &MacNavModel::newTemplateTokenChanged);
}

} // namespace mk
