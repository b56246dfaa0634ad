#pragma once

#include <QStringList>
#include <QtGlobal>
#include <optional>
#include <span>
#include <vector>

namespace mk {

// How one emission of a list moved its elements: the places it emptied, in
// the list as it was before, and the places it filled, in the list as it is
// after. State kept by place in the list follows the emission through these
// alone, instead of a pass over a hundred thousand tasks for one new task.
struct LayoutStep {
    // The list's generation once the emission was heard.
    quint64 generation = 0;
    // Both ascending.
    std::vector<qsizetype> removed;
    std::vector<qsizetype> inserted;
    // The ids whose elements to read again: those placed at the filled
    // places and those replaced where they were.
    QStringList touched;

    bool movesElements() const { return !removed.empty() || !inserted.empty(); }
    // The first place whose element may differ after the step.
    qsizetype firstMoved() const;

    // Where an element that stayed sits after the step. Called with the
    // places of the elements that stayed, ascending, it walks both lists once.
    class Mapping {
    public:
        explicit Mapping(const LayoutStep& step) : m_step(step) {}
        qsizetype operator()(qsizetype before);

    private:
        const LayoutStep& m_step;
        size_t m_removedBefore = 0;
        size_t m_insertedBefore = 0;
        qsizetype m_last = -1;
    };

    // Applies the step to a vector kept in step with the list, the filled
    // places taking `filler`; false, leaving it as it was, when the vector
    // cannot be the list the step was taken of.
    template <typename T>
    bool apply(std::vector<T>& v, const T& filler) const;
};

// The last emissions of a list, as steps, for whoever follows it by place.
class LayoutJournal {
public:
    // The steps after `generation`, oldest first; none when one of them is not
    // known (the list was laid out afresh since, or it was too long ago).
    std::optional<std::span<const LayoutStep>> since(quint64 generation) const;
    void record(LayoutStep step);
    // An emission at `generation` that no step describes.
    void forgetUpTo(quint64 generation);

private:
    std::vector<LayoutStep> m_steps;
    // Every emission after this one has its step in m_steps.
    quint64 m_knownAfter = 0;
};

template <typename T>
bool LayoutStep::apply(std::vector<T>& v, const T& filler) const
{
    if ((!removed.empty() && size_t(removed.back()) >= v.size()) ||
        (!inserted.empty() && size_t(inserted.back()) >= v.size() - removed.size() + inserted.size()))
        return false;
    // A few places are moved one by one; many in one merging pass.
    if (removed.size() + inserted.size() <= 8) {
        for (auto it = removed.rbegin(); it != removed.rend(); ++it)
            v.erase(v.begin() + *it);
        for (qsizetype at : inserted)
            v.insert(v.begin() + at, filler);
        return true;
    }
    std::vector<T> out;
    out.reserve(v.size() - removed.size() + inserted.size());
    auto removal = removed.cbegin();
    auto insertion = inserted.cbegin();
    const auto fill = [&] {
        for (; insertion != inserted.cend() && *insertion == qsizetype(out.size()); ++insertion)
            out.push_back(filler);
    };
    for (size_t i = 0; i < v.size(); ++i) {
        if (removal != removed.cend() && *removal == qsizetype(i)) {
            ++removal;
            continue;
        }
        fill();
        out.push_back(std::move(v[i]));
    }
    fill();
    v = std::move(out);
    return true;
}

} // namespace mk
