#pragma once

#include "store/ListChange.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <gtest/gtest.h>

namespace mk::test {

// Applies a change set to the ids a list held and checks it against the
// list that followed: every id added or removed is named, and every record
// that differs is named as added or changed.
template <typename Record>
void expectChangeExplains(const QList<Record>& before, const QList<Record>& after, const ListChange& change)
{
    if (change.whole)
        return;
    QHash<QString, const Record*> old;
    for (const Record& r : before)
        old.insert(r.id, &r);
    QSet<QString> ids(old.keyBegin(), old.keyEnd());
    for (const QString& id : change.removed)
        EXPECT_TRUE(ids.remove(id)) << id.toStdString();
    for (const QString& id : change.added) {
        EXPECT_FALSE(ids.contains(id)) << id.toStdString();
        ids.insert(id);
    }
    QSet<QString> now;
    for (const Record& r : after) {
        now.insert(r.id);
        const bool named = change.changed.contains(r.id) || change.added.contains(r.id);
        if (!named && old.contains(r.id)) {
            EXPECT_EQ(*old.value(r.id), r) << "changed but not in the change set: " << r.id.toStdString();
        }
    }
    EXPECT_EQ(ids, now);
}

} // namespace mk::test
