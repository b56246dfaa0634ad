/*
 * Builds the CSV export in memory, one task at a time. Small helpers turn each optional value into
 * text, with an empty string for an absent one, and the row is then quoted and joined in a single
 * place, so the helpers return plain unescaped text.
 */
#include "models/TaskCSV.h"

#include "models/DateFormatting.h"

#include <QStringList>

namespace mk {

namespace {

// Inner quotes are doubled before the outer pair is added; the other way round the outer pair
// would be doubled too. The text 5" pipe becomes "5"" pipe".
QString quoted(QString field)
{
    field.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + field + QLatin1Char('"');
}

QString priorityText(const std::optional<TaskPriority>& priority)
{
    return priority ? priorityName(*priority) : QString();
}

QString projectName(const std::optional<QString>& projectId, const QList<Project>& projects)
{
    if (!projectId)
        return {};
    // An id that matches no project falls through to an empty cell, the same as a task without a
    // project.
    for (const Project& project : projects) {
        if (project.id == *projectId)
            return project.name;
    }
    return {};
}

QString subtasksText(const std::optional<QList<SubTask>>& subtasks)
{
    if (!subtasks)
        return {};
    QStringList items;
    items.reserve(subtasks->size());
    // A done Milk and an open Eggs give: [x] Milk; [ ] Eggs
    for (const SubTask& item : *subtasks)
        items.append((item.isCompleted ? QLatin1String("[x] ") : QLatin1String("[ ] ")) + item.title);
    return items.join(QLatin1String("; "));
}

QString dateText(const std::optional<Timestamp>& date, const DateFormat& format)
{
    return date ? format.format(*date) : QString();
}

} // namespace

QString TaskCSV::export_(const QList<MKTask>& tasks, const QList<Project>& projects)
{
    QString csv = QString(header) + QLatin1Char('\n');
    for (const MKTask& task : tasks) {
        // Works on a copy, since replace() edits in place and the task is const.
        const QString notes = task.notes ? QString(*task.notes).replace(QLatin1Char('\n'), QLatin1Char(' '))
                                         : QString();
        // The order must match the columns named in `header`; nothing checks the two against each
        // other.
        const QStringList fields{
            task.title,
            task.isCompleted ? QStringLiteral("Complete") : QStringLiteral("Active"),
            dateText(task.dueDate, DateFormatting::isoDate()),
            task.dueTime.value_or(QString()),
            priorityText(task.priority),
            projectName(task.projectId, projects),
            notes,
            subtasksText(task.subtasks),
            DateFormatting::isoDateTime().format(task.createdAt),
            dateText(task.completedAt, DateFormatting::isoDateTime()),
        };
        QStringList line;
        line.reserve(fields.size());
        for (const QString& field : fields)
            line.append(quoted(field));
        csv += line.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    return csv;
}

} // namespace mk
