#pragma once

#include "models/MKTask.h"
#include "models/Project.h"
#include "store/TaskRights.h"

#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace mk {

class FirestoreService;

// What a task row and its date button need of the document store: the
// projects its task is drawn with, whose the user is, and the row's writes
// (an edit from its menus or the date sheet, a duplicate, a deletion with
// undo). The app stands it on the store (FirestoreTaskRowStore); a
// change to any other store operation recompiles none of the rows.
//
// Invariant: projectsChanged fires whenever the store publishes its
// projects, and a row hears it in the order it would hear the store itself.
class TaskRowStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual const QList<Project>& projects() const = 0;
    virtual std::optional<QString> effectiveUid() const = 0;
    // An edit, never a completion.
    virtual void updateTask(const MKTask& task) = 0;
    // A new task, counted in the statistics.
    virtual void addTask(const MKTask& task) = 0;
    virtual void deleteTaskWithUndo(const MKTask& task) = 0;

signals:
    void projectsChanged();
};

// The rows' view of the app's store.
class FirestoreTaskRowStore final : public TaskRowStore {
    Q_OBJECT
public:
    explicit FirestoreTaskRowStore(FirestoreService& store, QObject* parent = nullptr);

    // A door the row and the sheets it opens share: a date picked after the
    // row has gone is still written. None without a store.
    static std::shared_ptr<TaskRowStore> over(FirestoreService* store);

    const QList<Project>& projects() const override;
    std::optional<QString> effectiveUid() const override;
    void updateTask(const MKTask& task) override;
    void addTask(const MKTask& task) override;
    void deleteTaskWithUndo(const MKTask& task) override;

private:
    FirestoreService& m_store;
};

// The signed-in user's rights on a task, by the store's projects; all of
// them without a store (a screen drawn on its own).
TaskRights taskRightsOf(const MKTask& task, const FirestoreService* store);

} // namespace mk
