// The notes screen's list and the note editor's rules, over a real store on
// the embedded database with the access rules on.
#include "store/Records.h"
#include "store/StoreTest.h"
#include "support/ParamNames.h"
#include "ui/notes/NoteEditorModel.h"
#include "ui/notes/NotesScreenModel.h"
#include "ui/notes/NotesStore.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace mk;
using namespace mk::test;

namespace {

// --- The unfiled list's order, as a pure function of the published list ---

struct OrderCase {
    const char* name;
    // id:projectId:sortOrder:createdAt-seconds; projectId "-" = absent.
    QStringList notes;
    // The ids left after filtering, in the order the list must show them; an empty list means
    // every note was filed.
    QStringList expected;
};

// Builds a note from one table line, which must have all four fields. The id doubles as the title,
// so "a:-:2:0" becomes note "a" with no project, sort order 2, created at second 0.
MKNote parsedNote(const QString& line)
{
    // QString::split keeps empty parts by default, so "a::1:0" still gives four fields, with an
    // empty one at index 1.
    const QStringList f = line.split(u':');
    // Seconds become microseconds: 50 turns into 50,000,000. The sort order is read as 64 bits
    // because one row uses 9000000000, which does not fit in 32.
    MKNote n = makeNote(f[0], f[0], f[2].toLongLong(), Timestamp::fromMicros(f[3].toLongLong() * 1'000'000));
    // Only "-" leaves the project id absent. An empty field sets a present but empty id, a
    // separate case that must also count as unfiled.
    if (f[1] != u"-")
        n.projectId = f[1];
    return n;
}

MK_PRINT_ROW_AS(OrderCase, name)

class UnfiledOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(UnfiledOrder, KeepsNotesWithoutProjectInTheirOrder)
{
    // Notes are appended in table order, which stands for the store's order in the row with equal
    // keys.
    QList<MKNote> notes;
    for (const QString& line : GetParam().notes)
        notes.append(parsedNote(line));
    QStringList ids;
    for (const MKNote& n : NotesScreenModel::unfiledNotes(notes))
        ids.append(n.id);
    EXPECT_EQ(ids, GetParam().expected);
}

// In "sort order first" the orders -5, 0, 2 and 9000000000 give b, d, a, c; b comes first although
// it was created last, so creation time only breaks ties. In the last row x, y, w is not
// alphabetical, so a tie broken by id would fail.
INSTANTIATE_TEST_SUITE_P(
    Table, UnfiledOrder,
    testing::Values(
        OrderCase{"empty", {}, {}}, OrderCase{"only project notes", {"a:p:0:0", "b:gone:1:0"}, {}},
        OrderCase{"empty project id is unfiled", {"a::1:0", "b:-:0:0", "c:p:0:0"}, {"b", "a"}},
        OrderCase{"sort order first", {"a:-:2:0", "b:-:-5:9", "c:-:9000000000:0", "d:-:0:0"}, {"b", "d", "a", "c"}},
        OrderCase{"equal order by created", {"late:-:1:50", "early:-:1:10"}, {"early", "late"}},
        OrderCase{"equal keys keep store order", {"x:-:1:10", "y:-:1:10", "w:-:1:10"}, {"x", "y", "w"}}),
    [](const testing::TestParamInfo<OrderCase>& row) { return paramName(row.index, row.param.name); });

// --- The editor over a store ---

class NoteEditorTest : public StoreTest {
protected:
    // The base fixture goes first, then the session, because the notes store is built over that
    // session's store.
    void SetUp() override
    {
        StoreTest::SetUp();
        ann = &listening("ann");
        notes = std::make_unique<FirestoreNotesStore>(*ann->store);
    }
    FirestoreService& store() { return *ann->store; }
    // Gives nullopt both when no document is stored at the path and when the document cannot be
    // read as a note.
    std::optional<MKNote> storedNote(const QString& path)
    {
        const auto data = stored(path);
        return data ? MKNote::from(*data) : std::nullopt;
    }
    // Puts the document in place directly, without going through the editor, and returns the note
    // as written so that a test can compare against it. Callers settle afterwards. A shared
    // project's note needs its own base path.
    MKNote putNote(const QString& id, std::optional<QString> projectId, qint64 sortOrder,
                   const QString& base = "mk_users/ann/notes/")
    {
        MKNote n = makeNote(id, "Title " + id, sortOrder, now());
        n.projectId = std::move(projectId);
        n.body = "Body";
        put(base + id, n.toFirestoreData());
        return n;
    }
    Session* ann = nullptr;
    // The screens' door onto the same store.
    std::unique_ptr<FirestoreNotesStore> notes;
};

TEST_F(NoteEditorTest, NewNoteTrimsTitleKeepsBodyAndGoesAfterTheOthers)
{
    // Two unfiled notes and one filed note tell the counting rules apart: the new note must get
    // order 2, where counting all three would give 3.
    putNote("n1", std::nullopt, 0);
    putNote("n2", std::nullopt, 1);
    putNote("p1", QStringLiteral("p"), 0);
    settle();

    NoteEditorModel editor(*notes, cloud->clock(), std::nullopt, std::nullopt);
    EXPECT_EQ(editor.windowTitle(), "New Note");
    EXPECT_FALSE(editor.canDelete());
    // The last blank is a no-break space, so trimming must cover more than ASCII whitespace.
    // saveNote must refuse by itself too, not rely on a disabled button; the size of 3 checked
    // below shows that none of these attempts wrote a note.
    for (const QString& blank : {QString(), QStringLiteral("  \t "), QStringLiteral("\u00a0")}) {
        editor.setTitle(blank);
        EXPECT_FALSE(editor.canSave()) << blank.toStdString();
        EXPECT_FALSE(editor.saveNote());
    }
    editor.setTitle("  Shopping\t");
    editor.setBody("\n  milk  \n");
    ASSERT_TRUE(editor.saveNote());
    settle();

    const auto unfiled = NotesScreenModel(*notes).unfiledNotes();
    ASSERT_EQ(unfiled.size(), 3);
    const MKNote& added = unfiled.last();
    EXPECT_EQ(added.title, "Shopping");
    EXPECT_EQ(added.body, "\n  milk  \n");
    EXPECT_EQ(added.sortOrder, 2) << "counts only the notes without a project";
    EXPECT_EQ(added.projectId, std::nullopt);
    // The clock is not advanced in this test, so the creation time can be compared exactly.
    EXPECT_EQ(added.createdAt, now());
}

TEST_F(NoteEditorTest, EditingKeepsIdentityAndCancelWritesNothing)
{
    const MKNote original = putNote("n1", QStringLiteral("p"), 7);
    settle();
    // Without this step updatedAt would equal the original's time, and the final comparison could
    // not tell whether saving stamped it.
    cloud->clock().advanceSeconds(60);
    {
        NoteEditorModel cancelled(*notes, cloud->clock(), original, original.projectId);
        cancelled.setTitle("Changed");
        // Dropping the editor without Save is Cancel.
    }
    settle();
    EXPECT_EQ(storedNote("mk_users/ann/notes/n1"), original);

    NoteEditorModel editor(*notes, cloud->clock(), original, original.projectId);
    EXPECT_EQ(editor.windowTitle(), "Edit Note");
    EXPECT_EQ(editor.title(), original.title);
    EXPECT_TRUE(editor.canDelete());
    editor.setTitle(" New title ");
    editor.setBody(" kept ");
    ASSERT_TRUE(editor.saveNote());
    settle();
    const auto saved = storedNote("mk_users/ann/notes/n1");
    ASSERT_TRUE(saved);
    // Starting from a copy of the original means the id, project, sort order 7 and creation time
    // must all survive the save; only the three fields set below may differ.
    MKNote expected = original;
    expected.title = "New title";
    expected.body = " kept ";
    expected.updatedAt = now();
    EXPECT_EQ(*saved, expected);

    // The editor that has just saved is used again, so it must still know which note it holds.
    editor.deleteNote();
    settle();
    EXPECT_FALSE(stored("mk_users/ann/notes/n1")) << "deleted for good";
}

// --- Rights in a shared project: who may write the note ---

struct RightsCase {
    const char* name;
    SharingPermissions permissions;
    // True opens the editor on the stored note, false on a new note in the same project.
    bool existing;
    // Whether this user may save here; read-only state, Save and the stored title are all checked
    // against it.
    bool writable;
};

MK_PRINT_ROW_AS(RightsCase, name)

class NoteRights : public NoteEditorTest, public testing::WithParamInterface<RightsCase> {};

TEST_P(NoteRights, OpensReadOnlyWhereTheStoreWouldRefuse)
{
    const RightsCase& c = GetParam();
    shareProjectWith("sp", "olga", "ann", c.permissions);
    const MKNote shared = putNote("n1", QStringLiteral("sp"), 0, "mk_shared_projects/sp/notes/");
    settle();

    std::optional<MKNote> note;
    if (c.existing)
        note = shared;
    NoteEditorModel editor(*notes, cloud->clock(), note, QStringLiteral("sp"));
    // A blank title would also block saving, so one is typed in every row to leave the rights as
    // the only deciding factor.
    editor.setTitle("Typed");
    EXPECT_EQ(editor.isReadOnly(), !c.writable);
    EXPECT_EQ(editor.canSave(), c.writable);
    // A new note has nothing to delete, so Delete needs both an existing note and the right to
    // write it.
    EXPECT_EQ(editor.canDelete(), c.existing && c.writable);
    EXPECT_EQ(editor.saveNote(), c.writable);
    settle();
    // The model has to stop a refused save itself; had it sent the write, the store would hold a
    // permission error here.
    EXPECT_EQ(store().permissionError(), std::nullopt) << "nothing the store must refuse is sent";
    if (c.existing) {
        // Without write rights the title from putNote, "Title n1", must still be stored.
        EXPECT_EQ(storedNote("mk_shared_projects/sp/notes/n1")->title, c.writable ? "Typed" : "Title n1");
    }
}

// The add-only and edit-only rows mirror each other: adding allows a new note but opens an
// existing one read-only, and editing does the reverse.
INSTANTIATE_TEST_SUITE_P(
    Table, NoteRights,
    testing::Values(RightsCase{"view only existing", SharingPermissions::viewOnly(), true, false},
                    RightsCase{"view only new", SharingPermissions::viewOnly(), false, false},
                    RightsCase{"add only existing", SharingPermissions{true, true, false, false}, true, false},
                    RightsCase{"add only new", SharingPermissions{true, true, false, false}, false, true},
                    RightsCase{"edit only existing", SharingPermissions{true, false, true, false}, true, true},
                    RightsCase{"edit only new", SharingPermissions{true, false, true, false}, false, false},
                    RightsCase{"all existing", SharingPermissions::all(), true, true}),
    [](const testing::TestParamInfo<RightsCase>& row) { return paramName(row.index, row.param.name); });

TEST_F(NoteEditorTest, ScreenModelFollowsThePublishedList)
{
    NotesScreenModel screen(*notes);
    // The spy is attached before the first write, so it catches the signals for both the added
    // note and the move.
    QSignalSpy changes(&screen, &NotesScreenModel::notesChanged);
    const MKNote n = putNote("n1", std::nullopt, 0);
    settle();
    ASSERT_EQ(screen.unfiledNotes().size(), 1);
    // Moved into a project: drops out.
    MKNote moved = n;
    moved.projectId = QStringLiteral("p");
    store().updateNote(moved);
    settle();
    EXPECT_TRUE(screen.unfiledNotes().isEmpty());
    // One change for the note appearing and one for it leaving; a lower bound tolerates extra
    // signals.
    EXPECT_GE(changes.count(), 2);
}

} // namespace
