#pragma once

#include "models/MKTask.h"
#include "models/Project.h"

#include <QList>
#include <QObject>

namespace mk {

class FirestoreService;

// What the quick add reads from and writes to the document store.
class QuickAddStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The user's own tasks.
    virtual QList<MKTask> tasks() const = 0;
    // Own and shared tasks, one per id.
    virtual QList<MKTask> allTasksIncludingShared() const = 0;
    virtual QList<Project> projects() const = 0;
    // Fire and forget; the project shows up in projects() once the store's
    // listener delivers it.
    virtual void addProject(const Project& project) = 0;
    // False when the store refuses the task.
    virtual bool addTask(const MKTask& task, bool skipStatsIncrement) = 0;

signals:
    // Any of the task lists changed.
    void tasksChanged();
};

// The app's document store seen through QuickAddStore.
class FirestoreQuickAddStore final : public QuickAddStore {
    Q_OBJECT
public:
    explicit FirestoreQuickAddStore(FirestoreService& store, QObject* parent = nullptr);

    QList<MKTask> tasks() const override;
    QList<MKTask> allTasksIncludingShared() const override;
    QList<Project> projects() const override;
    void addProject(const Project& project) override;
    bool addTask(const MKTask& task, bool skipStatsIncrement) override;

private:
    FirestoreService& m_store;
};

} // namespace mk
