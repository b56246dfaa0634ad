/*
 * Answers which tasks a project has and how many are open, bringing itself up to date at each
 * question. It replays the list's layout steps since the generation it last saw, or rebuilds when
 * it cannot. m_places mirrors the list position by position and remembers how each task was
 * entered, so a task can be taken out correctly after it has changed. enter and leave keep
 * m_places and m_members in step.
 */
#include "store/ProjectIndex.h"

#include "store/TaskLists.h"

#include <algorithm>

namespace mk {

// The reference points into the index, so use it before the next question, which may change or
// move what it refers to.
const std::vector<qsizetype>& ProjectIndex::positions(const TaskLists& lists, const std::optional<QString>& projectId)
{
    static const std::vector<qsizetype> none;
    refresh(lists);
    const Members* members = find(projectId);
    return members ? members->positions : none;
}

int ProjectIndex::openCount(const TaskLists& lists, const std::optional<QString>& projectId)
{
    refresh(lists);
    const Members* members = find(projectId);
    return members ? members->open : 0;
}

void ProjectIndex::refresh(const TaskLists& lists)
{
    const QList<MKTask>& tasks = lists.tasks();
    if (m_built && m_generation == lists.generation() && m_places.size() == size_t(tasks.size()))
        return;
    const auto steps = m_built ? lists.layoutStepsSince(m_generation) : std::nullopt;
    if (!steps) {
        rebuild(lists);
        return;
    }
    for (const LayoutStep& step : *steps)
        if (!follow(step)) {
            // A replay that fails halfway leaves mixed positions; rebuilding clears them all.
            rebuild(lists);
            return;
        }
    if (m_places.size() != size_t(tasks.size())) {
        rebuild(lists);
        return;
    }
    // The touched tasks are placed where they are now (one a later step
    // dropped is gone).
    for (const LayoutStep& step : *steps)
        for (const QString& id : step.touched)
            if (const qsizetype i = lists.ownIndex(id); i >= 0) {
                // Leaves by the remembered place, as the task may have changed project or been
                // completed since. A new element holds an empty place, so leaving changes nothing.
                leave(i, m_places[size_t(i)]);
                enter(i, placeOf(lists, i));
            }
    m_generation = lists.generation();
}

bool ProjectIndex::follow(const LayoutStep& step)
{
    if (!step.movesElements())
        return true;
    // These positions count in the old layout, so they must leave before anything shifts.
    for (qsizetype i : step.removed) {
        if (size_t(i) >= m_places.size())
            return false;
        leave(i, m_places[size_t(i)]);
    }
    if (!step.apply(m_places, Place{}))
        return false;
    // A task appended to the end moves none of the others.
    const qsizetype from = step.firstMoved();
    for (Members& m : m_members) {
        LayoutStep::Mapping moved(step);
        // Removing element 3 turns {2, 5, 7} into {2, 4, 6}. The order must stay ascending for the
        // binary searches.
        for (auto it = std::lower_bound(m.positions.begin(), m.positions.end(), from); it != m.positions.end(); ++it)
            *it = moved(*it);
    }
    return true;
}

void ProjectIndex::rebuild(const TaskLists& lists)
{
    const QList<MKTask>& tasks = lists.tasks();
    m_members.clear();
    m_slots.clear();
    m_places.clear();
    m_places.reserve(size_t(tasks.size()));
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const Place place = placeOf(lists, i);
        // enter writes to this element, so it must exist first.
        m_places.push_back({-1, false});
        enter(i, place);
    }
    m_generation = lists.generation();
    m_built = true;
}

ProjectIndex::Place ProjectIndex::placeOf(const TaskLists& lists, qsizetype i)
{
    const MKTask& t = lists.tasks()[i];
    if (t.isDeleted)
        return {};
    return {slotOf(t.projectId), !t.isCompleted};
}

int ProjectIndex::slotOf(const std::optional<QString>& projectId)
{
    if (m_members.empty())
        m_members.emplace_back();
    if (!projectId)
        return 0;
    auto it = m_slots.constFind(*projectId);
    if (it == m_slots.constEnd()) {
        // The size before the new entry is added is its slot; slot 0 already exists.
        it = m_slots.insert(*projectId, int(m_members.size()));
        m_members.emplace_back();
    }
    return *it;
}

const ProjectIndex::Members* ProjectIndex::find(const std::optional<QString>& projectId) const
{
    if (m_members.empty())
        return nullptr;
    if (!projectId)
        return &m_members[0];
    const auto it = m_slots.constFind(*projectId);
    return it == m_slots.constEnd() ? nullptr : &m_members[size_t(*it)];
}

// Tasks are entered in list order while rebuilding, so the common case
// appends.
void ProjectIndex::enter(qsizetype i, Place place)
{
    m_places[size_t(i)] = place;
    if (place.slot < 0)
        return;
    Members& m = m_members[size_t(place.slot)];
    if (m.positions.empty() || m.positions.back() < i)
        m.positions.push_back(i);
    else
        m.positions.insert(std::lower_bound(m.positions.begin(), m.positions.end(), i), i);
    m.open += place.open ? 1 : 0;
}

void ProjectIndex::leave(qsizetype i, Place place)
{
    // The place is taken by value because callers pass this very element, which is reset here.
    m_places[size_t(i)] = {};
    if (place.slot < 0)
        return;
    Members& m = m_members[size_t(place.slot)];
    const auto at = std::lower_bound(m.positions.begin(), m.positions.end(), i);
    if (at != m.positions.end() && *at == i)
        m.positions.erase(at);
    m.open -= place.open ? 1 : 0;
}

} // namespace mk
