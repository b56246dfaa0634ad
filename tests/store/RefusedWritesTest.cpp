// A write of any kind that a full or read-only disk refuses is taken back on
// screen (the lists show what the database holds), told once with what was
// not saved, and what the user typed is offered back. A write the screen
// shows ahead of the database (an edit, a tick, a move of a task) is laid out
// again as stored by the time the user is told, not by a later delivery.
#include "Records.h"
#include "StoreTest.h"
#include "models/ProjectGroup.h"
#include "platform/DataFolderState.h"
#include "store/ProjectStore.h"
#include "store/TemplateStore.h"
#include "testkit/cloud/docdb/FullDiskVfs.h"

using namespace mk;
using namespace mk::test;

namespace {

using Mode = docdb::testkit::FullDiskVfs::Mode;

class RefusedWritesTest : public StoreTest {
protected:
    // The base is set up first and torn down last, so the folder is set and cleared while the base
    // fixture is in place.
    void SetUp() override
    {
        StoreTest::SetUp();
        DataFolderState::setFolder(path(""));
    }
    void TearDown() override
    {
        // The folder is set without an object to own it, so it is emptied here to keep one test's
        // folder from reaching the next.
        DataFolderState::setFolder({});
        StoreTest::TearDown();
    }

    // Ann's data as it is stored before each write.
    void putAnnsData()
    {
        // The task gets no project, which is what the "move" kind checks for after its move to p2
        // is refused.
        put("mk_users/ann/tasks/t1", makeTask("t1", "Old title", now()).toFirestoreData());
        Project home = makeProject("p1", "Home", 0, now());
        // These two columns are the stored state the "kanban columns" kind compares with after
        // trying to add a third.
        home.kanbanColumns = QStringList{"To Do", "Done"};
        put("mk_users/ann/projects/p1", home.toFirestoreData());
        put("mk_users/ann/projects/p2", makeProject("p2", "Work", 1, now()).toFirestoreData());
        MKNote note = makeNote("n1", "Old note", 0, now());
        note.body = QStringLiteral("Old body");
        put("mk_users/ann/notes/n1", note.toFirestoreData());
        put("mk_users/ann/templates/tp1", makeTemplate("tp1", "Old template", 0, now()).toFirestoreData());
        ProjectGroup group;
        group.id = QStringLiteral("g1");
        group.name = QStringLiteral("Errands");
        group.createdAt = now();
        group.updatedAt = now();
        put("mk_users/ann/projectGroups/g1", group.toFirestoreData());
    }

    // A member of the fixture, so it is there before SetUp runs and until TearDown is done. Tests
    // switch its mode halfway: working while data is laid down, refusing for the write under test,
    // then working again.
    docdb::testkit::FullDiskVfs vfs;
};

// One row of the table the first test runs through. A row holds the write, the words expected for
// it and a check of the screen, so a new kind of write needs a new row and, unless it reports an
// id through projectNotStored, no change to the test body.
struct WriteKind {
    const char* name;
    // Starts the sentence the user is told.
    QString what;
    // What must be offered back; empty for nothing.
    QString typed;
    // Gets the store and the current time; the time is used by the kinds that create a record and
    // ignored by the others.
    std::function<void(FirestoreService&, Timestamp)> write;
    // Whether the screen shows what is stored again.
    std::function<bool(const FirestoreService&)> shownAsStored;
    // Whether the screen shows the write before the database has it; the
    // others follow the database's deliveries, which never bring it.
    bool shownAhead = false;
};

// Gives null when no listed task has the id. The result points into the store's own list, so
// callers that want to change a task copy it first. The writes dereference it unchecked and count
// on the test having asserted that t1 is there.
const MKTask* taskOf(const FirestoreService& s, const QString& id)
{
    for (const MKTask& t : s.tasks())
        if (t.id == id)
            return &t;
    return nullptr;
}

// Works like taskOf, for projects. Null is also an expected answer: the "new project" kind passes
// only when p3 cannot be found.
const Project* projectIn(const FirestoreService& s, const QString& id)
{
    for (const Project& p : s.projects())
        if (p.id == id)
            return &p;
    return nullptr;
}

// The table is built once, on the first call, and shared by both disk modes. Its functions capture
// nothing and reach data only through the store they are handed, so a row carries no state from
// one run to the next.
const QList<WriteKind>& writeKinds()
{
    static const QList<WriteKind> kinds{
        {"task edit",
         QStringLiteral("Your change to the task \u201cNew title\u201d"),
         {},
         [](FirestoreService& s, Timestamp) {
             // Edits a copy, so the new title reaches the store only through updateTask. The
             // message is expected to name the new title, while the screen must go back to the old
             // one.
             MKTask t = *taskOf(s, "t1");
             t.title = QStringLiteral("New title");
             s.updateTask(t, false);
         },
         [](const FirestoreService& s) { return taskOf(s, "t1") && taskOf(s, "t1")->title == "Old title"; },
         true},
        {"completion",
         QStringLiteral("The completion of the task \u201cOld title\u201d"),
         {},
         [](FirestoreService& s, Timestamp) { s.completeTaskWithUndo(*taskOf(s, "t1")); },
         [](const FirestoreService& s) { return taskOf(s, "t1") && !taskOf(s, "t1")->isCompleted; },
         true},
        {"move",
         QStringLiteral("Your change to the task \u201cOld title\u201d"),
         {},
         [](FirestoreService& s, Timestamp) { s.moveTasks({*taskOf(s, "t1")}, QStringLiteral("p2")); },
         [](const FirestoreService& s) { return taskOf(s, "t1") && !taskOf(s, "t1")->projectId; },
         true},
        {"delete",
         QStringLiteral("The deletion of the task \u201cOld title\u201d"),
         {},
         [](FirestoreService& s, Timestamp) { s.deleteTask(*taskOf(s, "t1")); },
         [](const FirestoreService& s) { return taskOf(s, "t1") && s.deletedTasks().isEmpty(); }},
        {"new project", QStringLiteral("Your new project \u201cGarden\u201d"), QStringLiteral("Garden"),
         [](FirestoreService& s, Timestamp at) { s.addProject(makeProject("p3", "Garden", 2, at)); },
         [](const FirestoreService& s) { return !projectIn(s, "p3") && s.projects().size() == 2; }},
        {"project rename",
         QStringLiteral("Your change to the project \u201cCasa\u201d"),
         {},
         [](FirestoreService& s, Timestamp) {
             Project p = *projectIn(s, "p1");
             p.name = QStringLiteral("Casa");
             s.updateProject(p);
         },
         [](const FirestoreService& s) { return projectIn(s, "p1") && projectIn(s, "p1")->name == "Home"; }},
        {"kanban columns",
         QStringLiteral("Your change to the project \u201cHome\u201d"),
         {},
         [](FirestoreService& s, Timestamp) {
             // Only the columns differ, so the message still names the project "Home". The check
             // compares the whole list, so an extra, missing or reordered column would fail it.
             Project p = *projectIn(s, "p1");
             p.kanbanColumns << QStringLiteral("Waiting");
             s.updateProject(p);
         },
         [](const FirestoreService& s) {
             return projectIn(s, "p1") && projectIn(s, "p1")->kanbanColumns == QStringList{"To Do", "Done"};
         }},
        {"group deletion",
         QStringLiteral("The deletion of the group \u201cErrands\u201d"),
         {},
         [](FirestoreService& s, Timestamp) {
             // The group is looked up by id in the store's list. If it were not there, nothing
             // would be written and the test would stop where it asserts that an error was told.
             for (const ProjectGroup& g : s.projectGroups())
                 if (g.id == "g1")
                     s.parts().projects.deleteProjectGroup(g);
         },
         [](const FirestoreService& s) { return s.projectGroups().size() == 1; }},
        {"new note", QStringLiteral("Your new note \u201cGroceries\u201d"), QStringLiteral("Groceries\n\nMilk, eggs"),
         [](FirestoreService& s, Timestamp at) {
             // The text offered back is the title, an empty line and the body, hence
             // "Groceries\n\nMilk, eggs" in this row.
             MKNote n = makeNote("n2", "Groceries", 1, at);
             n.body = QStringLiteral("Milk, eggs");
             s.addNote(n);
         },
         [](const FirestoreService& s) { return idsOf(s.notes()) == QStringList{"n1"}; }},
        {"note edit", QStringLiteral("Your change to the note \u201cNew note\u201d"),
         QStringLiteral("New note\n\nNew body"),
         [](FirestoreService& s, Timestamp) {
             // The fixture stores a single note, so the front one is n1. Title and body both
             // change because both must come back in the offered text.
             MKNote n = s.notes().front();
             n.title = QStringLiteral("New note");
             n.body = QStringLiteral("New body");
             s.updateNote(n);
         },
         [](const FirestoreService& s) { return s.notes().size() == 1 && s.notes().front().body == "Old body"; }},
        {"note deletion",
         QStringLiteral("The deletion of the note \u201cOld note\u201d"),
         {},
         [](FirestoreService& s, Timestamp) { s.deleteNote(s.notes().front()); },
         [](const FirestoreService& s) { return idsOf(s.notes()) == QStringList{"n1"}; }},
        {"new template", QStringLiteral("Your template \u201cWeekly\u201d"), QStringLiteral("Weekly\nWater plants"),
         [](FirestoreService& s, Timestamp at) {
             // A template's text is offered with its name on the first line and the item below it,
             // with no empty line between as there is for a note.
             TaskTemplate t = makeTemplate("tp2", "Weekly", 1, at);
             TemplateItem item;
             item.id = QStringLiteral("i1");
             item.title = QStringLiteral("Water plants");
             t.items = {item};
             s.saveTemplate(t, std::nullopt);
         },
         [](const FirestoreService& s) { return idsOf(s.templates()) == QStringList{"tp1"}; }},
        {"template deletion",
         QStringLiteral("The deletion of the template \u201cOld template\u201d"),
         {},
         [](FirestoreService& s, Timestamp) { s.parts().templates.softDeleteTemplate(s.templates().front()); },
         [](const FirestoreService& s) { return idsOf(s.templates()) == QStringList{"tp1"}; }},
    };
    return kinds;
}

} // namespace

// Each run stores the data on a working disk, opens a listening session, makes the disk refuse,
// writes, and then lets the disk work again. The screen is checked four times: before the write,
// right after it, when the error is told, and at the end.
TEST_F(RefusedWritesTest, EveryWriteTheDiskRefusesIsTakenBackToldAndItsTextOffered)
{
    // Counts on across both modes, so each of the 26 runs (13 kinds, 2 modes) gets its own file,
    // from run1.docdb to run26.docdb, and starts without what an earlier run stored.
    int run = 0;
    for (Mode mode : {Mode::full, Mode::readOnly}) {
        for (const WriteKind& kind : writeKinds()) {
            SCOPED_TRACE(std::string(kind.name) + (mode == Mode::full ? ", full disk" : ", read-only disk"));
            // The disk has to take writes here, or the data that the refused write is measured
            // against would not be stored.
            vfs.setMode(Mode::working);
            onDatabaseFile(QStringLiteral("run%1.docdb").arg(++run));
            putAnnsData();
            Session& ann = listening(QStringLiteral("ann"));
            // Stops the test before any row dereferences a missing t1.
            ASSERT_TRUE(taskOf(*ann.store, "t1"));
            // Without this, a check that could not see the stored state would make the later
            // results meaningless.
            ASSERT_TRUE(kind.shownAsStored(*ann.store)) << "the fixture shows what is stored";

            // The screen as it is when the user is told: no later delivery
            // can have laid it out again by then.
            std::optional<bool> shownWhenTold;
            // Connected before the write so that the first telling is caught. The condition asks
            // whether a value was recorded, not whether it was true: a first answer of false stays
            // and is not overwritten by a later, better one. A signal that only clears the error
            // is passed over.
            QObject::connect(ann.store.get(), &FirestoreService::storageErrorChanged, ann.store.get(), [&] {
                if (!shownWhenTold && ann.store->storageError())
                    shownWhenTold = kind.shownAsStored(*ann.store);
            });
            // The sheet that made a new project hears it went unkept, to go
            // back to its form.
            QStringList projectsNotStored;
            QObject::connect(ann.store.get(), &FirestoreService::projectNotStored, ann.store.get(),
                             [&](const QString& id) { projectsNotStored << id; });
            // Switched only now, after the session has loaded, so the write below is what meets
            // the refusal.
            vfs.setMode(mode);
            kind.write(*ann.store, now());
            // Looked at before settling, while no delivery has been waited for. For "task edit"
            // the screen has the new title, so shownAsStored is false and its negation equals
            // shownAhead, true. For "new project" the two old projects are still all there is, so
            // both sides are false.
            EXPECT_EQ(!kind.shownAsStored(*ann.store), kind.shownAhead) << "shown ahead of the database";
            // The first wait runs while the disk still refuses, the second once it works again.
            // The checks below therefore also catch a refused change that would turn up late,
            // after the disk has recovered.
            settle();
            vfs.setMode(Mode::working);
            settle();

            ASSERT_TRUE(ann.store->storageError());
            // Only the start is compared; the reason after "because" is left open, as the same row
            // serves a full and a read-only disk.
            EXPECT_TRUE(ann.store->storageError()->startsWith(kind.what + QStringLiteral(" wasn\u2019t saved because")))
                << ann.store->storageError()->toStdString();
            EXPECT_EQ(ann.store->storageErrorTyped(), kind.typed);
            // Fails in two cases: the optional is empty because no error was signalled, or it
            // holds false because the screen still showed the write at that moment.
            EXPECT_EQ(shownWhenTold, std::optional<bool>(true)) << "taken back on screen by the time it is told";
            EXPECT_TRUE(kind.shownAsStored(*ann.store)) << "taken back on screen";
            // The name is made a std::string because comparing two char pointers would compare
            // addresses, not text. Every kind but "new project" must leave the list empty.
            EXPECT_EQ(projectsNotStored, std::string(kind.name) == "new project" ? QStringList{"p3"} : QStringList{});
        }
    }
}

// A tick or deletion the disk refuses leaves no undo entry behind (undoing it
// would undo nothing, or put back a task that never went), names the task in
// a line that fits an alert, and keeps the entries of changes that were kept.
TEST_F(RefusedWritesTest, ARefusedTickOrDeletionNamesItsTaskAndLeavesNoUndoEntry)
{
    // 75 characters long. The expected message keeps the first 55, up to "and the", and then an
    // ellipsis, so the cut falls between words.
    const QString longTitle = QStringLiteral(
        "Call the plumber about the dripping kitchen tap and the boiler in the attic");
    struct Case {
        const char* name;
        QStringList acted; // the tasks the refused action took
        // Receives copies of the tasks in the order of `acted`, so t[0] is the first id listed
        // there.
        std::function<void(FirestoreService&, const QList<MKTask>&)> act;
        // Empty when several tasks are written at once, where the test does not fix which of them
        // the message names.
        QString what;
    };
    const QList<Case> cases{
        {"one tick",
         {"t2"},
         [](FirestoreService& s, const QList<MKTask>& t) { s.completeTaskWithUndo(t[0]); },
         QStringLiteral("The completion of the task \u201cWater plants\u201d")},
        {"a tick of a long title",
         {"t3"},
         [](FirestoreService& s, const QList<MKTask>& t) { s.completeTaskWithUndo(t[0]); },
         QStringLiteral(
             "The completion of the task \u201cCall the plumber about the dripping kitchen tap and the\u2026\u201d")},
        {"one deletion",
         {"t2"},
         [](FirestoreService& s, const QList<MKTask>& t) { s.deleteTaskWithUndo(t[0]); },
         QStringLiteral("The deletion of the task \u201cWater plants\u201d")},
        {"three ticks at once",
         {"t2", "t3", "t4"},
         [](FirestoreService& s, const QList<MKTask>& t) { s.completeTasksWithUndo(t); },
         QString()},
        {"three deletions at once",
         {"t2", "t3", "t4"},
         [](FirestoreService& s, const QList<MKTask>& t) { s.bulkDeleteWithUndo(t); },
         QString()},
    };
    int run = 0;
    for (Mode mode : {Mode::full, Mode::readOnly}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (mode == Mode::full ? ", full disk" : ", read-only disk"));
            vfs.setMode(Mode::working);
            onDatabaseFile(QStringLiteral("undo%1.docdb").arg(++run));
            put("mk_users/ann/tasks/t1", makeTask("t1", "Pay rent", now()).toFirestoreData());
            put("mk_users/ann/tasks/t2", makeTask("t2", "Water plants", now()).toFirestoreData());
            put("mk_users/ann/tasks/t3", makeTask("t3", longTitle, now()).toFirestoreData());
            put("mk_users/ann/tasks/t4", makeTask("t4", "Post the letter", now()).toFirestoreData());
            Session& ann = listening(QStringLiteral("ann"));
            // A tick that was kept: its entry must stay.
            ann.store->completeTaskWithUndo(*taskOf(*ann.store, "t1"));
            settle();
            // The starting point for the counts below: one entry, from the tick that was stored.
            ASSERT_EQ(ann.store->undoActions().size(), 1);
            // Remembered because a count of one at the end would not tell the kept entry from a
            // refused one left in its place.
            const QString keptEntry = ann.store->undoActions().front().id;

            // Copied before the action, since the store's own list changes while the action runs.
            QList<MKTask> taken;
            for (const QString& id : c.acted)
                taken.append(*taskOf(*ann.store, id));
            vfs.setMode(mode);
            c.act(*ann.store, taken);
            // Three ticks add an entry each, 1 + 3 = 4, while three deletions share one, 1 + 1 =
            // 2, the same as a single tick or deletion. This also proves there was an entry to
            // take away later.
            ASSERT_EQ(ann.store->undoActions().size(), c.name == std::string("three ticks at once") ? 4 : 2)
                << "the action offered its undo";
            settle();
            vfs.setMode(Mode::working);
            settle();

            ASSERT_TRUE(ann.store->storageError());
            const QString told = *ann.store->storageError();
            if (!c.what.isEmpty()) {
                EXPECT_TRUE(told.startsWith(c.what + QStringLiteral(" wasn\u2019t saved because")))
                    << told.toStdString();
            } else {
                // Any of the three tasks may be the one named. t2 and t4 are recognised by their
                // full titles and t3 by the ellipsis before the closing quote, as its title is
                // cut.
                EXPECT_TRUE(told.contains(QStringLiteral("\u201cWater plants\u201d")) ||
                            told.contains(QStringLiteral("\u201cPost the letter\u201d")) ||
                            told.contains(QStringLiteral("\u2026\u201d")))
                    << told.toStdString();
            }
            // Asserted, not just expected, because the next line reads the front entry.
            ASSERT_EQ(ann.store->undoActions().size(), 1) << "only the kept tick can be undone";
            EXPECT_EQ(ann.store->undoActions().front().id, keptEntry);
            for (const QString& id : c.acted) {
                // Being listed shows that a deletion was taken back and not being completed shows
                // the same for a tick, so one pair of checks serves every case.
                ASSERT_TRUE(taskOf(*ann.store, id));
                EXPECT_FALSE(taskOf(*ann.store, id)->isCompleted);
            }
            EXPECT_TRUE(ann.store->deletedTasks().isEmpty());
            // Taking back the refused change must not take the earlier, stored tick with it.
            EXPECT_TRUE(taskOf(*ann.store, "t1")->isCompleted);
        }
    }
}

// The counters and the streak a tick or a new task moves, and the week's
// clean-up of completed and deleted items: what the disk refused is shown as
// stored again, and the user hears one plain sentence about the change they
// made, not one about the counters beside it; a clean-up that could not
// remove anything says so in the same words, not in the database's.
TEST_F(RefusedWritesTest, CountersAndTheCleanUpTheDiskRefusesAreShownAsStoredAndToldPlainly)
{
    // 20 × 24 × 3600 = 1,728,000 seconds, or 20 days, well past the 7 days the clean-up message
    // speaks of.
    const Timestamp weeksAgo = now().addSeconds(-20 * 24 * 3600);
    struct Case {
        const char* name;
        std::function<void(FirestoreService&)> act;
        // Empty for the clean-up with a filled bin: it has a task to remove, a deleted task and a
        // deleted project, so only the wording they have in common is checked.
        QString what; // starts the sentence told
        bool binned = true; // Recently Deleted holds an old task and project
    };
    // Rows that leave out the last value keep `binned` true; only the final one turns it off, so
    // that the completed task is all there is to remove and the message can be checked by its
    // start.
    const QList<Case> cases{
        {"a tick", [](FirestoreService& s) { s.completeTaskWithUndo(*taskOf(s, "t1")); },
         QStringLiteral("The completion of the task \u201cPay rent\u201d")},
        {"three ticks together",
         [](FirestoreService& s) {
             s.completeTasks({*taskOf(s, "t1"), *taskOf(s, "t2")});
         },
         QStringLiteral("The completion of the task ")},
        {"a new task",
         [](FirestoreService& s) { s.addTask(makeTask("t9", "Book flights", s.tasks().front().createdAt), false); },
         QStringLiteral("This task")},
        {"the clean-up", [](FirestoreService& s) { s.cleanupOldItems(); }, QString()},
        {"the clean-up of completed tasks alone", [](FirestoreService& s) { s.cleanupOldItems(); },
         QStringLiteral("The removal of completed tasks older than 7 days"), false},
    };
    int run = 0;
    for (Mode mode : {Mode::full, Mode::readOnly}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (mode == Mode::full ? ", full disk" : ", read-only disk"));
            vfs.setMode(Mode::working);
            onDatabaseFile(QStringLiteral("counts%1.docdb").arg(++run));
            put("mk_users/ann/tasks/t1", makeTask("t1", "Pay rent", now()).toFirestoreData());
            put("mk_users/ann/tasks/t2", makeTask("t2", "Water plants", now()).toFirestoreData());
            // Carries both the completed mark and an old completion date, which makes it the
            // clean-up's target in every case. In the other cases it is simply a bystander that
            // must stay listed.
            MKTask done = makeTask("t3", "Old done", weeksAgo);
            done.isCompleted = true;
            done.completedAt = weeksAgo;
            put("mk_users/ann/tasks/t3", done.toFirestoreData());
            if (c.binned) {
                MKTask binned = makeTask("t4", "Old binned", weeksAgo);
                binned.isDeleted = true;
                binned.deletedAt = weeksAgo;
                put("mk_users/ann/tasks/t4", binned.toFirestoreData());
                Project gone = makeProject("p9", "Old project", 0, weeksAgo);
                gone.isDeleted = true;
                gone.deletedAt = weeksAgo;
                put("mk_users/ann/projects/p9", gone.toFirestoreData());
            }
            // Fixed, unequal counts, so that a tick counted on screen but not stored would show as
            // 6 instead of 5, and a created task as 10 instead of 9.
            put("mk_users/ann/profile/stats",
                {{"totalTasksCompleted", 5}, {"totalTasksCreated", 9}, {"updatedAt", now()}});
            // The last completion lies far in the past, so a tick made now falls on a different
            // day from the stored one.
            put("mk_users/ann/profile/streaks", {{"currentStreak", 2},
                                                 {"longestStreak", 4},
                                                 {"lastCompletionDate", "2000-01-01"},
                                                 {"streakStartDate", "1999-12-31"},
                                                 {"updatedAt", now()}});
            Session& ann = listening(QStringLiteral("ann"));
            ASSERT_TRUE(ann.store->statsData());
            // Taken before the action for the comparison at the end; the assertion above makes the
            // dereference valid.
            const StatsData statsBefore = *ann.store->statsData();
            // Kept as an optional and compared whole, so a streak that vanished from the screen
            // would fail as surely as one that changed.
            const std::optional<StreakData> streakBefore = ann.store->streakData();

            vfs.setMode(mode);
            c.act(*ann.store);
            settle();
            vfs.setMode(Mode::working);
            settle();

            ASSERT_TRUE(ann.store->storageError());
            const QString told = *ann.store->storageError();
            // A refused write must be told through storageError alone, leaving this second channel
            // empty.
            EXPECT_EQ(ann.store->permissionError(), std::nullopt) << "the database's words are not shown";
            if (!c.what.isEmpty())
                EXPECT_TRUE(told.startsWith(c.what)) << told.toStdString();
            else
                EXPECT_TRUE(told.contains(QStringLiteral("wasn\u2019t saved because"))) << told.toStdString();
            // Checked again because the counts have to be shown, not blanked, after the refusal,
            // and because the next lines read them.
            ASSERT_TRUE(ann.store->statsData()) << "the stored counts are shown";
            EXPECT_EQ(ann.store->statsData()->totalTasksCompleted, statsBefore.totalTasksCompleted);
            EXPECT_EQ(ann.store->statsData()->totalTasksCreated, statsBefore.totalTasksCreated);
            EXPECT_EQ(ann.store->streakData(), streakBefore);
            // Nothing the clean-up was to remove has gone from the screen.
            EXPECT_TRUE(taskOf(*ann.store, "t3"));
            // With the bin filled, t4 and p9 must both still be listed, one in each list; without
            // it both lists stay empty.
            EXPECT_EQ(ann.store->deletedTasks().size(), c.binned ? 1 : 0);
            EXPECT_EQ(ann.store->deletedProjects().size(), c.binned ? 1 : 0);
        }
    }
}

// A write larger than one item can hold never succeeds as it is: it is said
// as that limit, with its size and what was kept, never as a failure worth
// trying again; the stored item stays as it was and the text is offered back.
TEST_F(RefusedWritesTest, AWriteOverTheSizeLimitIsSaidAsTheLimit)
{
    // `newNote` chooses between adding a second note and changing the stored one. No disk mode is
    // set in this test: the size of the write is the only thing that stands in its way.
    struct Case {
        const char* name;
        int megabytes;
        bool newNote;
    };
    const Case cases[] = {
        {"a 10 MB change to a note", 10, false},
        {"a new 2 MB note", 2, true},
        {"a change just over the limit", 1, false},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        onDatabaseFile(QStringLiteral("large%1.docdb").arg(++run));
        putAnnsData();
        Session& ann = listening(QStringLiteral("ann"));
        ASSERT_EQ(ann.store->notes().size(), 1u);
        // The extra 4,096 characters put even the 1 MB case over: 1 × 1,048,576 + 4,096 =
        // 1,052,672 characters, while the message gives the limit as 1.0 MB.
        const QString body(c.megabytes * 1024 * 1024 + 4096, QLatin1Char('x'));
        MKNote n = ann.store->notes().front();
        // Starting from a copy of n1, a new note needs an id of its own, or adding it would aim at
        // the stored note.
        if (c.newNote) {
            n.id = QStringLiteral("n2");
            n.title = QStringLiteral("Huge");
        }
        n.body = body;
        if (c.newNote)
            ann.store->addNote(n);
        else
            ann.store->updateNote(n);
        settle();

        ASSERT_TRUE(ann.store->storageError());
        const QString said = *ann.store->storageError();
        EXPECT_TRUE(said.contains(QStringLiteral("wasn\u2019t saved: it takes"))) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("one item can hold at most 1.0 MB"))) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("kept as it was"))) << said.toStdString();
        // Case is ignored so that the advice is caught at the start of a sentence too.
        EXPECT_FALSE(said.contains(QStringLiteral("try again"), Qt::CaseInsensitive)) << said.toStdString();
        // Only the end is compared because a note's title comes before its body in the offered
        // text. The body must be there in full, even at 10 MB.
        EXPECT_TRUE(ann.store->storageErrorTyped().endsWith(body)) << "what was written is offered back";
        // Holds for both kinds of case: a refused change leaves n1 with its old body, and a
        // refused new note leaves n1 as the front and, by the next line, only note.
        EXPECT_EQ(ann.store->notes().front().body, QStringLiteral("Old body")) << "the stored note as it was";
        EXPECT_EQ(ann.store->notes().size(), 1u);
        // Dismisses the message so that it is not left standing when the next case begins.
        ann.store->setStorageError(std::nullopt);
    }
}
