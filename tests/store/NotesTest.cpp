/*
 * Checks where notes are written, who may write them and which ones the queries return. A note
 * whose project is a loaded shared one goes to that project's tree, subject to the member's
 * rights; other notes go to the user's own tree. Tests set up the share first, then open ann's
 * session, call the store, and read the documents back after settle(). Refused writes show up as a
 * permission error and leave the documents as they were.
 */
#include "Records.h"
#include "StoreTest.h"
#include "store/NoteStore.h"
#include "store/StoreParts.h"
#include "support/TestTime.h"

#include <gtest/gtest.h>

using namespace mk;
using namespace mk::test;

namespace {

// Olga owns the shared project "sp"; Ann is a member with the rights a test
// gives her.
class NotesTest : public StoreTest {
protected:
    // The base set-up has to run before the clock is set. The fixed time lies well after the
    // January date that note() gives, so a fresh update stamp can be told from the original one.
    void SetUp() override
    {
        StoreTest::SetUp();
        cloud->clock().set(utc(2026, 3, 10, 9));
    }

    // The id is passed as the title too, so a search can match a note by its id text even when the
    // body is empty.
    MKNote note(const QString& id, std::optional<QString> projectId, const QString& body = {})
    {
        MKNote n = makeNote(id, id, 0, utc(2026, 1, 1));
        n.projectId = std::move(projectId);
        n.body = body;
        return n;
    }

    // Gives nullopt for a missing document as well as for one that cannot be read as a note, so a
    // caller that dereferences the result needs the note to be there.
    std::optional<MKNote> storedNote(const QString& path)
    {
        const auto data = stored(path);
        return data ? MKNote::from(*data) : std::nullopt;
    }

    const SharingPermissions viewOnly = SharingPermissions::viewOnly();
    // The first two flags let ann see and add notes but not delete them. With all four off, as for
    // the project "secret" below, its notes are not listed at all.
    const SharingPermissions addOnly{true, true, false, false};
};

} // namespace

TEST_F(NotesTest, SharedNotesAreStampedWithTheWriterAndPersonalOnesKeptAsPassed)
{
    shareProjectWith("sp", "olga", "ann", SharingPermissions::all());
    Session& ann = listening("ann");

    // The false author "zed" is replaced by ann in the shared project, but stays on the personal
    // note, where no stamp is applied.
    MKNote shared = note("n1", "sp");
    shared.createdBy = "zed";
    ann.store->addNote(shared);
    MKNote personal = note("n2", std::nullopt);
    personal.createdBy = "zed";
    ann.store->addNote(personal);
    // A project that is not loaded (here: none of that id) means the personal tree.
    ann.store->addNote(note("n3", "gone"));
    settle();

    EXPECT_EQ(storedNote("mk_shared_projects/sp/notes/n1")->createdBy, QStringLiteral("ann"));
    EXPECT_EQ(storedNote("mk_users/ann/notes/n2")->createdBy, QStringLiteral("zed"));
    EXPECT_TRUE(storedNote("mk_users/ann/notes/n3"));
    EXPECT_FALSE(stored("mk_shared_projects/gone/notes/n3"));
    EXPECT_EQ(idsOf(ann.store->sharedProjectNotes().value("sp")), QStringList({"n1"}));

    // Moves the clock from 9:00 to 9:02 UTC, so the update's stamp differs from the time of
    // adding.
    cloud->clock().advanceSeconds(120);
    MKNote edited = *storedNote("mk_shared_projects/sp/notes/n1");
    edited.body = "new body";
    ann.store->updateNote(edited);
    settle();
    const MKNote after = *storedNote("mk_shared_projects/sp/notes/n1");
    EXPECT_EQ(after.body, QStringLiteral("new body"));
    EXPECT_EQ(after.updatedAt, now());
    EXPECT_EQ(after.createdBy, QStringLiteral("ann"));

    ann.store->deleteNote(after);
    // The note of the unknown project is deleted from the personal tree, by the same rule that put
    // it there.
    ann.store->deleteNote(note("n3", "gone"));
    settle();
    EXPECT_FALSE(stored("mk_shared_projects/sp/notes/n1"));
    EXPECT_FALSE(stored("mk_users/ann/notes/n3"));
    EXPECT_FALSE(ann.store->permissionError());
}

TEST_F(NotesTest, SharedNoteWritesNeedTheMembersRights)
{
    shareProjectWith("sp", "olga", "ann", viewOnly);
    // Put straight into the cloud, since ann has no right to add it through the store.
    put("mk_shared_projects/sp/notes/old", note("old", "sp").toFirestoreData());
    Session& ann = listening("ann");

    ann.store->addNote(note("n1", "sp"));
    settle();
    EXPECT_EQ(ann.store->permissionError(), QStringLiteral("You don't have permission to add notes to this project."));
    EXPECT_FALSE(stored("mk_shared_projects/sp/notes/n1"));

    MKNote old = note("old", "sp", "changed");
    // Clearing the error before each call shows that the next message comes from that call. The
    // two refusals below are checked without settle(), so they must be raised at once.
    ann.store->setPermissionError(std::nullopt);
    ann.store->updateNote(old);
    EXPECT_EQ(ann.store->permissionError(), QStringLiteral("You don't have permission to edit notes in this project."));
    ann.store->setPermissionError(std::nullopt);
    ann.store->deleteNote(old);
    EXPECT_EQ(ann.store->permissionError(),
              QStringLiteral("You don't have permission to delete notes in this project."));
    settle();
    const auto kept = storedNote("mk_shared_projects/sp/notes/old");
    ASSERT_TRUE(kept);
    // The body is still empty, so the refused edit "changed" did not reach the cloud.
    EXPECT_EQ(kept->body, QString());
}

TEST_F(NotesTest, AddingRightsAloneDoNotAllowEditing)
{
    shareProjectWith("sp", "olga", "ann", addOnly);
    Session& ann = listening("ann");
    ann.store->addNote(note("n1", "sp"));
    settle();
    EXPECT_FALSE(ann.store->permissionError());
    ASSERT_TRUE(stored("mk_shared_projects/sp/notes/n1"));

    // Having added the note herself does not give ann the right to delete it.
    ann.store->deleteNote(note("n1", "sp"));
    settle();
    EXPECT_EQ(ann.store->permissionError(),
              QStringLiteral("You don't have permission to delete notes in this project."));
    EXPECT_TRUE(stored("mk_shared_projects/sp/notes/n1"));
}

TEST_F(NotesTest, NoteQueriesByProjectInboxAndSearch)
{
    shareProjectWith("sp", "olga", "ann", viewOnly);
    shareProjectWith("secret", "olga", "ann", SharingPermissions{false, false, false, false});
    put("mk_users/ann/notes/inbox", note("inbox", std::nullopt, "Buy milk").toFirestoreData());
    // The document is named p1 but its id field says p1note, and the queries below report the
    // field.
    put("mk_users/ann/notes/p1", note("p1note", "p1", "plan").toFirestoreData());
    put("mk_shared_projects/sp/notes/s1", note("s1", "sp", "shared MILK run").toFirestoreData());
    put("mk_shared_projects/secret/notes/x", note("x", "secret").toFirestoreData());
    MKNote titled = note("Milk title", std::nullopt);
    put("mk_users/ann/notes/titled", titled.toFirestoreData());

    Session& ann = listening("ann");
    EXPECT_EQ(idsOf(ann.store->notesForProject(std::nullopt)), QStringList({"inbox", "Milk title"}));
    EXPECT_EQ(idsOf(ann.store->notesForProject(QStringLiteral("p1"))), QStringList({"p1note"}));
    EXPECT_EQ(idsOf(ann.store->notesForProject(QStringLiteral("sp"))), QStringList({"s1"}));
    EXPECT_TRUE(ann.store->notesForProject(QStringLiteral("secret")).isEmpty());
    // Counts inbox, p1note, Milk title and s1; the note in "secret" is left out.
    EXPECT_EQ(ann.store->parts().notes.allNotesIncludingShared().size(), 4);
    QStringList found = idsOf(ann.store->parts().notes.searchNotes(QStringLiteral("MILK")));
    // Sorting makes the check independent of the search order. It is case-sensitive, so the
    // capital M comes before i. The hits cover a title and two bodies in different case.
    found.sort();
    EXPECT_EQ(found, QStringList({"Milk title", "inbox", "s1"}));
}
