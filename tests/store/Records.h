/*
 * Builds the sample tasks, projects, templates and notes that the store tests write and compare.
 * Each maker fills the shared fields through stampedRecord, then adds only its own title or name;
 * a test sets whatever else it needs on the returned copy. Creation and change times start out
 * equal, and a task gets place 0. idsOf turns a list back into its ids, in list order, so a whole
 * list can be compared at once.
 */
#pragma once

#include "models/MKNote.h"
#include "models/MKTask.h"
#include "models/Project.h"
#include "models/TaskTemplate.h"

namespace mk::test {

// A record of any kind with its id and place, created and last changed at
// `at`.
template <typename Record>
Record stampedRecord(const QString& id, qint64 sortOrder, Timestamp at)
{
    Record r;
    r.id = id;
    r.sortOrder = sortOrder;
    r.createdAt = at;
    r.updatedAt = at;
    return r;
}

inline MKTask makeTask(const QString& id, const QString& title, Timestamp at)
{
    MKTask t = stampedRecord<MKTask>(id, 0, at);
    t.title = title;
    return t;
}

inline Project makeProject(const QString& id, const QString& name, qint64 sortOrder, Timestamp at)
{
    Project p = stampedRecord<Project>(id, sortOrder, at);
    p.name = name;
    return p;
}

inline TaskTemplate makeTemplate(const QString& id, const QString& name, qint64 sortOrder, Timestamp at)
{
    TaskTemplate t = stampedRecord<TaskTemplate>(id, sortOrder, at);
    t.name = name;
    return t;
}

inline MKNote makeNote(const QString& id, const QString& title, qint64 sortOrder, Timestamp at)
{
    MKNote n = stampedRecord<MKNote>(id, sortOrder, at);
    n.title = title;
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
