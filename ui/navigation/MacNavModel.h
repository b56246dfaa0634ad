#pragma once

#include "ui/navigation/MacSidebarItem.h"

#include <QObject>

namespace mk {

// The main window's navigation state: the selected section and four one-shot
// requests raised by menu commands. A request selects its consumer's section,
// sets its pending flag and raises its token, each published on its own and
// in that order, so an on-screen consumer reacts to the token and one that
// appears later finds the flag. Tokens only grow; only the consumer clears a
// flag. Lives on the GUI thread for the life of the process.
class MacNavModel : public QObject {
    Q_OBJECT
public:
    explicit MacNavModel(QObject* parent = nullptr);

    MacSidebarItem selection() const { return m_selection; }
    void setSelection(MacSidebarItem item);

    int newTaskToken() const { return m_newTaskToken; }
    int searchToken() const { return m_searchToken; }
    int newProjectToken() const { return m_newProjectToken; }
    int newTemplateToken() const { return m_newTemplateToken; }

    bool pendingNewTask() const { return m_pendingNewTask; }
    bool pendingSearch() const { return m_pendingSearch; }
    bool pendingNewProject() const { return m_pendingNewProject; }
    bool pendingNewTemplate() const { return m_pendingNewTemplate; }
    void setPendingNewTask(bool pending);
    void setPendingSearch(bool pending);
    void setPendingNewProject(bool pending);
    void setPendingNewTemplate(bool pending);

    void requestNewTask();
    void requestSearch();
    void requestNewProject();
    void requestNewTemplate();

signals:
    void selectionChanged(mk::MacSidebarItem selection);
    void newTaskTokenChanged(int token);
    void searchTokenChanged(int token);
    void newProjectTokenChanged(int token);
    void newTemplateTokenChanged(int token);
    void pendingNewTaskChanged(bool pending);
    void pendingSearchChanged(bool pending);
    void pendingNewProjectChanged(bool pending);
    void pendingNewTemplateChanged(bool pending);

private:
    // Selects the request's section, sets its flag, then raises its token.
    void request(MacSidebarItem section, void (MacNavModel::*setPending)(bool), int& token,
                 void (MacNavModel::*tokenChanged)(int));

    MacSidebarItem m_selection = MacSidebarItem::today;
    int m_newTaskToken = 0;
    int m_searchToken = 0;
    bool m_pendingNewTask = false;
    bool m_pendingSearch = false;
    int m_newProjectToken = 0;
    bool m_pendingNewProject = false;
    int m_newTemplateToken = 0;
    bool m_pendingNewTemplate = false;
};

} // namespace mk
