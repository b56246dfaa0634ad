#pragma once

#include "models/MKTask.h"
#include "store/TaskRefs.h"

#include <QList>
#include <QObject>

namespace mk {

class FirestoreService;
struct StoreParts;

// What the Calendar needs of the document store: every task, the user's and
// the shared ones, and the two halves of a tick. The app stands it on the
// store's parts (FirestoreCalendarStore); a change to any other store
// operation recompiles none of the calendar.
class CalendarStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QList<MKTask> allTasksIncludingShared() const = 0;
    // The same list without copying the tasks (see TaskRefs).
    virtual TaskRefs allTaskRefsIncludingShared() const = 0;
    virtual void uncompleteTask(const MKTask& task) = 0;
    // Completes the task with an undo entry, made only when the store acts.
    virtual void completeTaskWithUndo(const MKTask& task) = 0;

signals:
    void tasksChanged();
    void sharedProjectTasksChanged();
};

// The Calendar's view of the app's store.
class FirestoreCalendarStore final : public CalendarStore {
    Q_OBJECT
public:
    explicit FirestoreCalendarStore(FirestoreService& store, QObject* parent = nullptr);

    QList<MKTask> allTasksIncludingShared() const override;
    TaskRefs allTaskRefsIncludingShared() const override;
    void uncompleteTask(const MKTask& task) override;
    void completeTaskWithUndo(const MKTask& task) override;

private:
    const StoreParts& m_parts;
};

} // namespace mk
