#pragma once

#include "store/LayoutJournal.h"

#include <QHash>
#include <QString>
#include <optional>
#include <vector>

namespace mk {

class TaskLists;

// Where each project's active own tasks sit in the own list, and how many of
// them are open: asking for a project reads its own tasks only, where a walk
// over a hundred thousand tasks would read tens of megabytes. It follows the
// list's emissions as the due index does: the places move, and the touched
// tasks move between projects; built afresh only when the list was laid out
// afresh.
class ProjectIndex {
public:
    // Positions in the own list, ascending, of the tasks neither
    // soft-deleted nor in another project.
    const std::vector<qsizetype>& positions(const TaskLists& lists, const std::optional<QString>& projectId);
    int openCount(const TaskLists& lists, const std::optional<QString>& projectId);

private:
    struct Place {
        // The project's slot, or -1 for a soft-deleted task.
        int slot = -1;
        bool open = false;
    };
    struct Members {
        std::vector<qsizetype> positions;
        int open = 0;
    };

    void refresh(const TaskLists& lists);
    // False when the step does not fit what is held.
    bool follow(const LayoutStep& step);
    void rebuild(const TaskLists& lists);
    Place placeOf(const TaskLists& lists, qsizetype i);
    int slotOf(const std::optional<QString>& projectId);
    const Members* find(const std::optional<QString>& projectId) const;
    void enter(qsizetype i, Place place);
    void leave(qsizetype i, Place place);

    // Slot 0 holds the tasks in no project.
    std::vector<Members> m_members;
    QHash<QString, int> m_slots;
    std::vector<Place> m_places;
    quint64 m_generation = 0;
    bool m_built = false;
};

} // namespace mk
