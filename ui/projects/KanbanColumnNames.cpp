#include "ui/projects/KanbanColumnNames.h"

namespace mk::KanbanColumnNames {

QStringList defaultColumns()
{
    return {QStringLiteral("todo"), QStringLiteral("inProgress"), QStringLiteral("done")};
}

QString displayName(const QString& key)
{
    if (key == QLatin1String("todo"))
        return QStringLiteral("To Do");
    if (key == QLatin1String("inProgress"))
        return QStringLiteral("In Progress");
    if (key == QLatin1String("done"))
        return QStringLiteral("Done");
    if (key.isEmpty())
        return key;
    // Upper-case the first character, not the first UTF-16 unit: a key may
    // begin with a character outside the basic plane.
    const qsizetype firstLength = key.at(0).isHighSurrogate() && key.size() > 1 ? 2 : 1;
    return key.left(firstLength).toUpper() + key.mid(firstLength);
}

QString keyForName(const QString& name)
{
    QString key = name.toLower();
    key.remove(QChar(u' '));
    return key;
}

} // namespace mk::KanbanColumnNames
