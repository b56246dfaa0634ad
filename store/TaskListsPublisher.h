#pragma once

#include "store/ListChange.h"
#include "store/ListChangeCombiner.h"

#include <QObject>
#include <optional>

namespace mk {

class TaskLists;

// The task lists' signals as the store publishes them. A bulk action holds
// them: every edit still lands in the lists at once, but observers hear of
// them once, with the combined change, when the outermost hold ends.
class TaskListsPublisher : public QObject {
    Q_OBJECT
public:
    explicit TaskListsPublisher(const TaskLists& lists, QObject* parent = nullptr);

    // What the last tasksChanged / deletedTasksChanged changed.
    const ListChange& tasksChange() const;
    const ListChange& deletedTasksChange() const;

    class Hold {
    public:
        explicit Hold(TaskListsPublisher& publisher);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        TaskListsPublisher& m_publisher;
    };

signals:
    void tasksChanged();
    void deletedTasksChanged();
    void sharedProjectTasksChanged();

private:
    void release();

    const TaskLists& m_lists;
    int m_holds = 0;
    // Gathered while held.
    std::optional<ListChangeCombiner> m_gatheredTasks;
    std::optional<ListChangeCombiner> m_gatheredDeleted;
    bool m_gatheredShared = false;
    // The combined change last announced, published until the lists change
    // again.
    std::optional<ListChange> m_combinedTasks;
    std::optional<ListChange> m_combinedDeleted;
};

} // namespace mk
