#include "ui/components/TaskListEntry.h"

#include <QHash>

#include <vector>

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

namespace {

// Everything but the task.
bool sameApartFromTask(const TaskListEntry& a, const TaskListEntry& b)
{
    return a.kind == b.kind && a.key == b.key && a.showProjectIndicator == b.showProjectIndicator && a.text == b.text
        && a.headerStyle == b.headerStyle && a.height == b.height && a.task.id == b.task.id;
}

TaskListDiff diffOf(const QList<TaskListEntry>& before, const QList<TaskListEntry>& after, bool sameTasks)
{
    const auto same = [sameTasks](const TaskListEntry& a, const TaskListEntry& b) {
        if (sameTasks && !a.task.id.isEmpty())
            return sameApartFromTask(a, b);
        return a == b;
    };
    TaskListDiff diff;
    // One list shared by both sides: nothing changed.
    if (before.size() == after.size() && before.constData() == after.constData())
        return diff;
    // The common case of a live list: the same keys in the same order, a few
    // entries changed. One pass, no hashing.
    if (before.size() == after.size()) {
        bool sameKeys = true;
        for (qsizetype i = 0; i < after.size() && sameKeys; ++i)
            sameKeys = before[i].key == after[i].key;
        if (sameKeys) {
            for (qsizetype i = 0; i < after.size(); ++i)
                if (!same(before[i], after[i]))
                    diff.changed.insert(after[i].key);
            return diff;
        }
    }
    QHash<QString, qsizetype> old;
    old.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        old.insert(before[i].key, i);
    // Which old entries are still there, by index: cheaper than a set of keys.
    std::vector<bool> kept(size_t(before.size()), false);
    qsizetype keptCount = 0;
    qsizetype lastOldIndex = -1;
    for (const TaskListEntry& entry : after) {
        const auto it = old.constFind(entry.key);
        if (it == old.cend()) {
            diff.inserted.insert(entry.key);
            continue;
        }
        kept[size_t(*it)] = true;
        ++keptCount;
        if (!same(before[*it], entry))
            diff.changed.insert(entry.key);
        if (*it < lastOldIndex)
            diff.moved = true;
        lastOldIndex = *it;
    }
    if (keptCount < before.size())
        for (qsizetype i = 0; i < before.size(); ++i)
            if (!kept[size_t(i)])
                diff.removed.insert(before[i].key);
    return diff;
}

} // namespace

TaskListDiff TaskListDiff::between(const QList<TaskListEntry>& before, const QList<TaskListEntry>& after)
{
    return diffOf(before, after, false);
}

TaskListDiff TaskListDiff::betweenSameTasks(const QList<TaskListEntry>& before, const QList<TaskListEntry>& after)
{
    return diffOf(before, after, true);
}

} // namespace mk
