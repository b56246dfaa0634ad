#pragma once

#include "models/MKNote.h"
#include "models/MKTask.h"
#include "models/Project.h"
#include "models/TaskTemplate.h"

namespace mk::test {

inline MKTask makeTask(const QString& id, const QString& title, Timestamp at)
{
    MKTask t;
    t.id = id;
    t.title = title;
    t.createdAt = at;
    t.updatedAt = at;
    return t;
}

inline Project makeProject(const QString& id, const QString& name, qint64 sortOrder, Timestamp at)
{
    Project p;
    p.id = id;
    p.name = name;
    p.sortOrder = sortOrder;
    p.createdAt = at;
    p.updatedAt = at;
    return p;
}

inline TaskTemplate makeTemplate(const QString& id, const QString& name, qint64 sortOrder, Timestamp at)
{
    TaskTemplate t;
    t.id = id;
    t.name = name;
    t.sortOrder = sortOrder;
    t.createdAt = at;
    t.updatedAt = at;
    return t;
}

inline MKNote makeNote(const QString& id, const QString& title, qint64 sortOrder, Timestamp at)
{
    MKNote n;
    n.id = id;
    n.title = title;
    n.sortOrder = sortOrder;
    n.createdAt = at;
    n.updatedAt = at;
    return n;
}

inline QStringList idsOf(const auto& list)
{
    QStringList out;
    for (const auto& item : list)
        out.append(item.id);
    return out;
}

} // namespace mk::test
