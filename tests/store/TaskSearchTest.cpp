// Search keeps every task's lower-cased texts for the next search: it must
// find what comparing each text on its own finds, and never answer from
// texts that have changed since.
#include "Records.h"
#include "StoreTest.h"

#include "store/LowercaseMatch.h"
#include "store/StoreParts.h"
#include "store/TaskQueries.h"

#include <gtest/gtest.h>

using namespace mk;
using namespace mk::test;

namespace {

class TaskSearchTest : public StoreTest {
protected:
    void putTask(const MKTask& t) { put("mk_users/ann/tasks/" + t.id, t.toFirestoreData()); }

    // Ids come out in the order of the refs, so comparing two lists checks the order of the
    // results as well as their content.
    static QStringList idsOf(const TaskRefs& refs)
    {
        QStringList ids;
        for (const MKTask* t : refs)
            ids << t->id;
        return ids;
    }

    // What comparing each title and note on its own finds.
    static QStringList expected(const QList<MKTask>& all, const QString& query)
    {
        const LowercaseMatch match(query);
        QStringList ids;
        for (const MKTask& t : all)
            if (match.in(t.title) || (t.notes && match.in(*t.notes)))
                ids << t.id;
        return ids;
    }
};

// Leaving out the notes gives a task without notes, not one with empty notes.
MKTask withTexts(const char* id, const QString& title, std::optional<QString> notes = std::nullopt)
{
    MKTask t = makeTask(QString::fromLatin1(id), title, Timestamp::fromMicros(1'700'000'000'000'000));
    t.notes = std::move(notes);
    return t;
}

} // namespace

TEST_F(TaskSearchTest, FindsWhatEachTextComparedOnItsOwnFinds)
{
    const QChar lone(char16_t(0xD800));
    // The data aims at ways of keeping texts together that would go wrong: with title abc and
    // notes def, the query cdef would match if the two were joined directly, and c, NUL, d would
    // match if a NUL stood between them. The task nul holds a real NUL, which must stay findable.
    for (const MKTask& t : {
             withTexts("ascii", "Pay the Invoices"),
             withTexts("accented", QString::fromUtf8("École Réunion"), QString::fromUtf8("Überweisung prüfen")),
             withTexts("kelvin", QString::fromUtf8("5 \u212A run")),
             withTexts("loneSurrogate", QStringLiteral("bad ") + lone + QStringLiteral(" text"),
                       QStringLiteral("needle")),
             withTexts("split", "abc", QStringLiteral("def")),
             withTexts("emoji", QString::fromUtf8("Party 🎉 time")),
             withTexts("nul", QStringLiteral("nul") + QChar(u'\0') + QStringLiteral("inside")),
             withTexts("plain", "groceries", QStringLiteral("milk")),
         })
        putTask(t);
    Session& ann = listening("ann");
    const QList<MKTask> all = ann.store->allTasksIncludingShared();
    ASSERT_EQ(all.size(), 8);

    // The Kelvin sign U+212A lower-cases to a plain k, so "k run" has to find the task kelvin. For
    // the empty query no result is spelled out; the store just has to agree with the plain
    // comparison.
    const QString queries[] = {
        QStringLiteral("INVOICES"),
        QString::fromUtf8("école"),
        QString::fromUtf8("ÜBER"),
        QStringLiteral("k run"),
        QStringLiteral("needle"),
        QStringLiteral("bad"),
        QStringLiteral("cdef"),
        QStringLiteral("c") + QChar(u'\0') + "d",
        QString::fromUtf8("🎉"),
        QString(),
        QStringLiteral("E"),
        QStringLiteral("l") + QChar(u'\0'),
        QString(lone),
        QStringLiteral("missing"),
    };
    for (const QString& query : queries) {
        SCOPED_TRACE(query.toStdString());
        EXPECT_EQ(idsOf(ann.store->parts().queries.searchTaskRefs(query)), expected(all, query));
        // This repeats the query, now that the texts have been kept, and holds searchTasks, which
        // returns the tasks themselves, to the same ids in the same order.
        EXPECT_EQ(idsOf(ann.store->parts().queries.searchTaskRefs(query)), [&] {
            QStringList ids;
            for (const MKTask& t : ann.store->parts().queries.searchTasks(query))
                ids << t.id;
            return ids;
        }());
    }
}

TEST_F(TaskSearchTest, ASearchAfterAChangeSeesTheNewTexts)
{
    putTask(withTexts("a", "Call the plumber"));
    putTask(withTexts("b", "Buy paint"));
    Session& ann = listening("ann");
    // The first search has to come before the change, or there would be no kept texts that could
    // go stale.
    ASSERT_EQ(idsOf(ann.store->parts().queries.searchTaskRefs("plumber")), QStringList{"a"});

    // Another client renames one task (the count stays), then adds another.
    putTask(withTexts("a", "Call the electrician"));
    settle();
    // Two tasks before and two after: a check of the count alone would still answer from the old
    // title.
    EXPECT_TRUE(ann.store->parts().queries.searchTaskRefs("plumber").empty());
    EXPECT_EQ(idsOf(ann.store->parts().queries.searchTaskRefs("electrician")), QStringList{"a"});
    putTask(withTexts("c", "Plumber invoice"));
    settle();
    EXPECT_EQ(idsOf(ann.store->parts().queries.searchTaskRefs("plumber")), QStringList{"c"});

    // A local edit is searchable at once, before the database answers.
    MKTask b = withTexts("b", "Buy paint and a plumber's wrench");
    ann.store->updateTask(b, false);
    // No settle stands between the edit and this search. The upper-case query finds the apostrophe
    // form in b and the capitalised word in c.
    EXPECT_EQ(idsOf(ann.store->parts().queries.searchTaskRefs("PLUMBER")), (QStringList{"b", "c"}));
}
