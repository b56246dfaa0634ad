#include "store/LayoutJournal.h"

#include <algorithm>
#include <limits>

namespace mk {

namespace {

// Enough for the emissions of one turn of the event loop (a write ahead of
// the database, its follow-up, the delivery), few enough to stay small.
constexpr size_t kKeptSteps = 16;

} // namespace

qsizetype LayoutStep::firstMoved() const
{
    qsizetype first = std::numeric_limits<qsizetype>::max();
    if (!removed.empty())
        first = removed.front();
    if (!inserted.empty())
        first = std::min(first, inserted.front());
    return first;
}

qsizetype LayoutStep::Mapping::operator()(qsizetype before)
{
    Q_ASSERT(before > m_last);
    m_last = before;
    while (m_removedBefore < m_step.removed.size() && m_step.removed[m_removedBefore] < before)
        ++m_removedBefore;
    // Its place once the emptied ones closed up, then pushed on by every
    // filled place up to where it lands.
    const qsizetype closed = before - qsizetype(m_removedBefore);
    while (m_insertedBefore < m_step.inserted.size() &&
           m_step.inserted[m_insertedBefore] <= closed + qsizetype(m_insertedBefore))
        ++m_insertedBefore;
    return closed + qsizetype(m_insertedBefore);
}

std::optional<std::span<const LayoutStep>> LayoutJournal::since(quint64 generation) const
{
    if (generation < m_knownAfter)
        return std::nullopt;
    const auto first = std::upper_bound(m_steps.cbegin(), m_steps.cend(), generation,
                                        [](quint64 g, const LayoutStep& s) { return g < s.generation; });
    return std::span<const LayoutStep>(m_steps.data() + (first - m_steps.cbegin()), size_t(m_steps.cend() - first));
}

void LayoutJournal::record(LayoutStep step)
{
    if (m_steps.size() == kKeptSteps) {
        m_knownAfter = m_steps.front().generation;
        m_steps.erase(m_steps.begin());
    }
    m_steps.push_back(std::move(step));
}

void LayoutJournal::forgetUpTo(quint64 generation)
{
    m_steps.clear();
    m_knownAfter = generation;
}

} // namespace mk
