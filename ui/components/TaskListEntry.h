#pragma once

#include "models/MKTask.h"

#include <QList>
#include <QSet>
#include <QString>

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

// What changed between two entry lists, by key.
struct TaskListDiff {
    QSet<QString> inserted;
    QSet<QString> removed;
    QSet<QString> changed; // same key, different content
    bool moved = false;    // the surviving keys changed order

    bool isEmpty() const { return inserted.isEmpty() && removed.isEmpty() && changed.isEmpty() && !moved; }
    static TaskListDiff between(const QList<TaskListEntry>& before, const QList<TaskListEntry>& after);
    // The same for a host that knows both lists were built from the same
    // tasks: an entry holding a task, kept under its key and kind, counts as
    // unchanged without comparing the task field by field.
    static TaskListDiff betweenSameTasks(const QList<TaskListEntry>& before, const QList<TaskListEntry>& after);
};

} // namespace mk
