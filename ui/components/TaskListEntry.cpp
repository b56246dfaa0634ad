/*
 * Builds the entries of a flat task list and works out what changed between two such lists. Each
 * builder starts from piece(), which leaves unused fields at their defaults, so they never make
 * two entries of one kind differ. Both comparisons go through diffOf() and part ways only in
 * whether a task's fields are compared.
 */
#include "ui/components/TaskListEntry.h"

namespace mk {

TaskListEntry TaskListEntry::row(const MKTask& task, bool showProjectIndicator)
{
    TaskListEntry e = piece(Kind::row, task.id);
    e.task = task;
    e.showProjectIndicator = showProjectIndicator;
    return e;
}

TaskListEntry TaskListEntry::header(const QString& label, HeaderStyle style)
{
    // Headers share the key space with task ids; a prefix keeps them apart.
    TaskListEntry e = piece(Kind::header, QStringLiteral("header:") + label);
    e.text = label;
    e.headerStyle = style;
    return e;
}

TaskListEntry TaskListEntry::spacer(const QString& key, int height)
{
    // The key gets no prefix here: the caller must keep it apart from task ids and "header:" keys.
    TaskListEntry e = piece(Kind::spacer, key);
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
    // A field added to TaskListEntry must be added here too, or betweenSameTasks() misses its
    // changes; the defaulted operator== picks it up by itself.
    return a.kind == b.kind && a.key == b.key && a.showProjectIndicator == b.showProjectIndicator && a.text == b.text &&
           a.headerStyle == b.headerStyle && a.height == b.height && a.task.id == b.task.id;
}

TaskListDiff diffOf(const QList<TaskListEntry>& before, const QList<TaskListEntry>& after, bool sameTasks)
{
    // One list shared by both sides: nothing changed.
    if (before.size() == after.size() && before.constData() == after.constData())
        return {};
    return TaskListDiff::byKey(
        before.size(), after.size(), [&](qsizetype i) -> const QString& { return before[i].key; },
        [&](qsizetype j) -> const QString& { return after[j].key; },
        [&](qsizetype i, qsizetype j) {
            const TaskListEntry& a = before[i];
            const TaskListEntry& b = after[j];
            // Entries without a task id, such as headers, are compared whole.
            if (sameTasks && !a.task.id.isEmpty())
                return sameApartFromTask(a, b);
            return a == b;
        });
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
