/*
 * Relays the change signals of the task lists, at once or gathered under a hold. While a hold is
 * open, each own list's changes go into a combiner and a shared change only sets a flag. When the
 * count of holds returns to zero, release() stores the combined changes and then emits. The
 * accessors return a stored combined change until that list's next relayed signal drops it, and
 * otherwise read the lists directly.
 */
#include "store/TaskListsPublisher.h"

#include "store/TaskLists.h"

#include <utility>

namespace mk {

TaskListsPublisher::TaskListsPublisher(const TaskLists& lists, QObject* parent) : QObject(parent), m_lists(lists)
{
    // An own list's change is passed on at once, or gathered while held.
    const auto relay = [this](std::optional<ListChange>& combined, std::optional<ListChangeCombiner>& gathered,
                              void (TaskListsPublisher::*announce)(), const ListChange& (TaskLists::*change)() const) {
        return [this, &combined, &gathered, announce, change] {
            if (m_holds == 0) {
                // Dropped before the emit, so a slot that asks for the change gets the lists'
                // latest one, not that of an earlier hold.
                combined.reset();
                emit(this->*announce)();
                return;
            }
            if (!gathered)
                gathered.emplace();
            // Taken at each signal, since the lists describe only their last emission.
            gathered->add((m_lists.*change)());
        };
    };
    connect(&lists, &TaskLists::tasksChanged, this,
            relay(m_combinedTasks, m_gatheredTasks, &TaskListsPublisher::tasksChanged, &TaskLists::tasksChange));
    connect(&lists, &TaskLists::deletedTasksChanged, this,
            relay(m_combinedDeleted, m_gatheredDeleted, &TaskListsPublisher::deletedTasksChanged,
                  &TaskLists::deletedTasksChange));
    connect(&lists, &TaskLists::sharedProjectTasksChanged, this, [this] {
        if (m_holds == 0)
            emit sharedProjectTasksChanged();
        else
            m_gatheredShared = true;
    });
}

const ListChange& TaskListsPublisher::tasksChange() const
{
    return m_combinedTasks ? *m_combinedTasks : m_lists.tasksChange();
}

const ListChange& TaskListsPublisher::deletedTasksChange() const
{
    return m_combinedDeleted ? *m_combinedDeleted : m_lists.deletedTasksChange();
}

TaskListsPublisher::Hold::Hold(TaskListsPublisher& publisher) : m_publisher(publisher)
{
    // A nested hold, taking the count from 1 to 2, must keep what the outer one has gathered.
    if (publisher.m_holds++ == 0) {
        publisher.m_gatheredTasks.reset();
        publisher.m_gatheredDeleted.reset();
        publisher.m_gatheredShared = false;
    }
}

TaskListsPublisher::Hold::~Hold()
{
    // The count is already zero when release() emits, so an edit made by a slot is relayed at
    // once.
    if (--m_publisher.m_holds == 0)
        m_publisher.release();
}

void TaskListsPublisher::release()
{
    // Both own lists are updated before either is announced, as a delivery
    // announces them.
    const bool tasks = m_gatheredTasks.has_value();
    const bool deleted = m_gatheredDeleted.has_value();
    if (tasks)
        m_combinedTasks = m_gatheredTasks->combined();
    if (deleted)
        m_combinedDeleted = m_gatheredDeleted->combined();
    m_gatheredTasks.reset();
    m_gatheredDeleted.reset();
    if (tasks)
        emit tasksChanged();
    if (deleted)
        emit deletedTasksChanged();
    if (std::exchange(m_gatheredShared, false))
        emit sharedProjectTasksChanged();
}

} // namespace mk
