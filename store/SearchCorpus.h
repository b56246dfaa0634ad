#pragma once

#include "store/TaskRefs.h"

#include <QByteArray>
#include <optional>
#include <vector>

namespace mk {

// The lower-cased titles and notes of the merged task list, back to back in
// one UTF-8 buffer. A search then runs one fast byte search over a buffer
// read front to back, instead of visiting every task and its two texts
// scattered over the heap, which is what a search of a hundred thousand
// tasks spends its time on. Built for one state of the lists and rebuilt
// when they change.
class SearchCorpus {
public:
    // Whether it was built from this state of the lists.
    bool isCurrent(quint64 generation, size_t taskCount) const
    {
        return m_built && m_generation == generation && m_starts.size() == taskCount + 1;
    }
    void rebuild(const TaskRefs& tasks, quint64 generation);

    // Indices (into the list it was built from) of the tasks whose lower-cased
    // title or notes contain the lower-cased needle, ascending; nothing when
    // the needle cannot be looked for this way (it holds a NUL).
    std::optional<std::vector<quint32>> find(const QString& loweredNeedle) const;
    // Tasks whose texts are not well-formed UTF-16: left out of the buffer,
    // their owners compare them one by one.
    const std::vector<quint32>& irregular() const { return m_irregular; }

private:
    // Each task's title, a NUL, its notes, a NUL.
    QByteArray m_text;
    // Where each task's title starts, and the end.
    std::vector<qsizetype> m_starts;
    std::vector<quint32> m_irregular;
    quint64 m_generation = 0;
    bool m_built = false;
};

} // namespace mk
