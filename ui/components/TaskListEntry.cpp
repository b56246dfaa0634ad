#include "ui/components/TaskListEntry.h"

#include <QHash>

namespace mk {

TaskListEntry TaskListEntry::row(const MKTask& task, bool showProjectIndicator)
{
    TaskListEntry e;
    e.kind = Kind::row;
    e.key = task.id;
    e.task = task;
    e.showProjectIndicator = showProjectIndicator;
    return e;
}

TaskListEntry TaskListEntry::header(const QString& label, HeaderStyle style)
{
    TaskListEntry e;
    e.kind = Kind::header;
    // Headers share the key space with task ids; a prefix keeps them apart.
    e.key = QStringLiteral("header:") + label;
    e.text = label;
    e.headerStyle = style;
    return e;
}

TaskListEntry TaskListEntry::spacer(const QString& key, int height)
{
    TaskListEntry e;
    e.kind = Kind::spacer;
    e.key = key;
    e.height = height;
    return e;
}

TaskListEntry TaskListEntry::piece(Kind kind, const QString& key)
{
    TaskListEntry e;
    e.kind = kind;
    e.key = key;
    return e;
}

TaskListDiff TaskListDiff::between(const QList<TaskListEntry>& before, const QList<TaskListEntry>& after)
{
    TaskListDiff diff;
    // The common case of a live list: the same keys in the same order, a few
    // entries changed. One pass, no hashing.
    if (before.size() == after.size()) {
        bool sameKeys = true;
        for (qsizetype i = 0; i < after.size() && sameKeys; ++i)
            sameKeys = before[i].key == after[i].key;
        if (sameKeys) {
            for (qsizetype i = 0; i < after.size(); ++i)
                if (!(before[i] == after[i]))
                    diff.changed.insert(after[i].key);
            return diff;
        }
    }
    QHash<QString, qsizetype> old;
    old.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        old.insert(before[i].key, i);
    QSet<QString> seen;
    seen.reserve(after.size());
    qsizetype lastOldIndex = -1;
    for (const TaskListEntry& entry : after) {
        seen.insert(entry.key);
        const auto it = old.constFind(entry.key);
        if (it == old.cend()) {
            diff.inserted.insert(entry.key);
            continue;
        }
        if (!(before[*it] == entry))
            diff.changed.insert(entry.key);
        if (*it < lastOldIndex)
            diff.moved = true;
        lastOldIndex = *it;
    }
    for (const TaskListEntry& entry : before)
        if (!seen.contains(entry.key))
            diff.removed.insert(entry.key);
    return diff;
}

} // namespace mk
