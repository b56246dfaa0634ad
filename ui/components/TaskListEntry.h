#pragma once

#include "models/MKTask.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace mk {

// One item of a flat task list: a task row, a section header, or a piece the
// host draws itself (loading state, zero screen), or empty space. Each entry
// has a key unique in its list: the task id for rows, the label for headers,
// a fixed name for the rest.
struct TaskListEntry {
    enum class Kind { row, header, loading, zeroScreen, spacer, custom };
    enum class HeaderStyle { day, inbox };

    Kind kind = Kind::row;
    QString key;

    // row
    MKTask task;
    bool showProjectIndicator = true;

    // header
    QString text;
    HeaderStyle headerStyle = HeaderStyle::day;

    // spacer: its height; other kinds: 0, sized by their widget.
    int height = 0;

    static TaskListEntry row(const MKTask& task, bool showProjectIndicator);
    static TaskListEntry header(const QString& label, HeaderStyle style);
    static TaskListEntry spacer(const QString& key, int height);
    static TaskListEntry piece(Kind kind, const QString& key);

    friend bool operator==(const TaskListEntry&, const TaskListEntry&) = default;
};

// A long list's entries made only when the list needs one: to place or
// measure it. The host hands every key at once; an entry is made from the
// host's current data each time, so a row scrolled back into view shows
// what the host holds now.
struct TaskListSource {
    // Every entry's key, top to bottom.
    QStringList keys;
    // The entry under `key`, which stood at `index` of `keys` when they were
    // handed over; a host whose data moved on since finds it by key.
    std::function<TaskListEntry(qsizetype index, const QString& key)> entryAt;
    // Every entry is of this kind until made, but those at `others`
    // (ascending, a few: headers, counts, space), which are made at once.
    TaskListEntry::Kind kind = TaskListEntry::Kind::row;
    QList<qsizetype> others;
    // The entries under keys the list already holds show the same content
    // as before (the host's tasks did not change): nothing to make again.
    bool sameContent = false;
};

// What changed between two entry lists, by key.
struct TaskListDiff {
    QSet<QString> inserted;
    QSet<QString> removed;
    QSet<QString> changed; // same key, different content
    bool moved = false; // the surviving keys changed order

    bool isEmpty() const { return inserted.isEmpty() && removed.isEmpty() && changed.isEmpty() && !moved; }
    static TaskListDiff between(const QList<TaskListEntry>& before, const QList<TaskListEntry>& after);
    // The same for a host that knows both lists were built from the same
    // tasks: an entry holding a task, kept under its key and kind, counts as
    // unchanged without comparing the task field by field.
    static TaskListDiff betweenSameTasks(const QList<TaskListEntry>& before, const QList<TaskListEntry>& after);
    // The same over any two keyed sequences: `beforeKey(i)` and
    // `afterKey(j)` give the keys, `same(i, j)` whether the items under one
    // key have equal content.
    template <typename BeforeKey, typename AfterKey, typename Same>
    static TaskListDiff byKey(qsizetype beforeSize, qsizetype afterSize, BeforeKey beforeKey, AfterKey afterKey,
                              Same same);
};

template <typename BeforeKey, typename AfterKey, typename Same>
TaskListDiff TaskListDiff::byKey(qsizetype beforeSize, qsizetype afterSize, BeforeKey beforeKey, AfterKey afterKey,
                                 Same same)
{
    TaskListDiff diff;
    // The common case of a live list: the same keys in the same order, a few
    // entries changed. One pass, no hashing.
    if (beforeSize == afterSize) {
        bool sameKeys = true;
        for (qsizetype i = 0; i < afterSize && sameKeys; ++i)
            sameKeys = beforeKey(i) == afterKey(i);
        if (sameKeys) {
            for (qsizetype i = 0; i < afterSize; ++i)
                if (!same(i, i))
                    diff.changed.insert(afterKey(i));
            return diff;
        }
    }
    QHash<QString, qsizetype> old;
    old.reserve(beforeSize);
    for (qsizetype i = 0; i < beforeSize; ++i)
        old.insert(beforeKey(i), i);
    // Which old entries are still there, by index: cheaper than a set of keys.
    std::vector<bool> kept(size_t(beforeSize), false);
    qsizetype keptCount = 0;
    qsizetype lastOldIndex = -1;
    for (qsizetype j = 0; j < afterSize; ++j) {
        const QString& key = afterKey(j);
        const auto it = old.constFind(key);
        if (it == old.cend()) {
            diff.inserted.insert(key);
            continue;
        }
        kept[size_t(*it)] = true;
        ++keptCount;
        if (!same(*it, j))
            diff.changed.insert(key);
        if (*it < lastOldIndex)
            diff.moved = true;
        lastOldIndex = *it;
    }
    if (keptCount < beforeSize)
        for (qsizetype i = 0; i < beforeSize; ++i)
            if (!kept[size_t(i)])
                diff.removed.insert(beforeKey(i));
    return diff;
}

} // namespace mk

// Every part moves with its bytes: a long list shifts its entries by copying memory.
Q_DECLARE_TYPEINFO(mk::TaskListEntry, Q_RELOCATABLE_TYPE);
