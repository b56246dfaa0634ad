#pragma once

#include "cloud/docdb/DocumentSnapshot.h"
#include "store/ListenerSet.h"

#include <QObject>

namespace mk {

class NoteStore;
class ProjectStore;
class StoreContext;
class TaskLists;
class TemplateStore;

// Live listeners on the trees of the shared projects in the projects list:
// tasks, notes, templates and the information document of each. What they
// deliver goes to the part that publishes it.
class SharedTrees : public QObject {
    Q_OBJECT
public:
    SharedTrees(StoreContext& context, ProjectStore& projects, TaskLists& tasks, NoteStore& notes,
                TemplateStore& templates, QObject* parent = nullptr);

    // Follows the projects list: listeners for new shared projects, none for
    // those gone.
    void updateListeners();
    // Drops the four listeners of one project and its lists.
    void removeListeners(const QString& projectId);
    void detach();

private:
    void onSharedMeta(const QString& projectId, const docdb::Result<docdb::DocumentSnapshot>& r);
    void dropLists(const QString& projectId);

    StoreContext& m_context;
    ProjectStore& m_projects;
    TaskLists& m_tasks;
    NoteStore& m_notes;
    TemplateStore& m_templates;
    KeyedListeners m_taskListeners;
    KeyedListeners m_noteListeners;
    KeyedListeners m_metaListeners;
    KeyedListeners m_templateListeners;
};

} // namespace mk
