#pragma once

#include <QString>
#include <QStringList>

namespace mk {

// Column keys are what tasks store in `kanbanColumn`; titles are derived from
// them. The board and the project settings sheet must agree on both, so the
// rules live here once.
namespace KanbanColumnNames {

// The board of a project that has no columns of its own.
QStringList defaultColumns();

// "todo" → "To Do", "inProgress" → "In Progress", "done" → "Done" (exact
// match); any other key: its first character upper-cased, the rest as is.
QString displayName(const QString& key);

// The key of a typed column name: fully lower-cased, every U+0020 removed
// (other white space stays). "In Review" → "inreview".
QString keyForName(const QString& name);

} // namespace KanbanColumnNames
} // namespace mk
