#pragma once

#include "cloud/docdb/DocumentSnapshot.h"
#include "models/MKTask.h"
#include "store/ListenerSet.h"

#include <QMap>
#include <QObject>
#include <optional>

namespace mk {

class StoreContext;

// The tasks the store mirrors: the user's own (active and soft-deleted) and
// each shared project's, one copy per id in every list, and whether the first
// tasks snapshot has arrived. Writes change the lists through the edits
// below, so the screens see a change before the database confirms it.
class TaskLists : public QObject {
    Q_OBJECT
public:
    explicit TaskLists(StoreContext& context, QObject* parent = nullptr);

    const QList<MKTask>& tasks() const { return m_tasks; }
    const QList<MKTask>& deletedTasks() const { return m_deletedTasks; }
    const QMap<QString, QList<MKTask>>& sharedProjectTasks() const { return m_sharedProjectTasks; }
    bool hasLoadedInitialData() const { return m_hasLoadedInitialData; }
    QList<MKTask> allTasksIncludingShared() const;

    void attach();
    // Stops the listener and forgets every task.
    void detach();

    // Lookups.
    bool holdsOwn(const QString& taskId) const;
    const MKTask* ownTask(const QString& taskId) const;
    const MKTask* sharedTask(const QString& projectId, const QString& taskId) const;
    // The shared project whose list holds the task.
    std::optional<QString> sharedProjectHolding(const QString& taskId) const;
    // The copy the store holds, own lists first.
    std::optional<MKTask> heldTask(const QString& taskId) const;

    // Edits. Each publishes only what it changed.
    // Replaces the held copy in the own list, or in the list of the task's
    // shared project, where there is one.
    void replaceInPlace(const MKTask& task);
    void upsertOwn(const MKTask& task);
    void removeOwn(const QString& taskId);
    void removeOwnInProject(const QString& projectId);
    void upsertShared(const QString& projectId, const MKTask& task);
    void removeShared(const QString& projectId, const QString& taskId);
    // Out of one shared project's list into another's, published once.
    void moveShared(const QString& fromProjectId, const QString& toProjectId, const MKTask& task);

    // A delivery of a shared project's tasks; `withheld` drops the list.
    void onSharedTasks(const QString& projectId, const docdb::Result<docdb::QuerySnapshot>& r, bool withheld);
    void dropSharedProject(const QString& projectId);

signals:
    void tasksChanged();
    void deletedTasksChanged();
    void sharedProjectTasksChanged();
    void hasLoadedInitialDataChanged();
    // After every delivery that changed what is due.
    void tasksDelivered();

private:
    void onTasks(const docdb::Result<docdb::QuerySnapshot>& r);
    void setTasks(QList<MKTask> v);
    void setDeletedTasks(QList<MKTask> v);
    void setSharedProjectTasks(QMap<QString, QList<MKTask>> v);
    void setHasLoadedInitialData(bool v);

    StoreContext& m_context;
    QList<MKTask> m_tasks;
    QList<MKTask> m_deletedTasks;
    QMap<QString, QList<MKTask>> m_sharedProjectTasks;
    bool m_hasLoadedInitialData = false;
    ListenerSet m_listeners;
};

} // namespace mk
