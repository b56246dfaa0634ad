#include "ui/components/TaskListEntry.h"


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
    return byKey(
        before.size(), after.size(), [&](qsizetype i) -> const QString& { return before[i].key; },
        [&](qsizetype j) -> const QString& { return after[j].key; },
        [&](qsizetype i, qsizetype j) { return before[i] == after[j]; });
}

} // namespace mk
