// A write of any kind that a full or read-only disk refuses is taken back on
// screen (the lists show what the database holds), told once with what was
// not saved, and what the user typed is offered back.
#include "Records.h"
#include "StoreTest.h"
#include "models/ProjectGroup.h"
#include "platform/DataFolderState.h"
#include "testkit/cloud/docdb/FullDiskVfs.h"

using namespace mk;
using namespace mk::test;

namespace {

using Mode = docdb::testkit::FullDiskVfs::Mode;

class RefusedWritesTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        DataFolderState::setFolder(path(""));
    }
    void TearDown() override
    {
        DataFolderState::setFolder({});
        StoreTest::TearDown();
    }

    // Ann's data as it is stored before each write.
    void putAnnsData()
    {
        put("mk_users/ann/tasks/t1", makeTask("t1", "Old title", now()).toFirestoreData());
        Project home = makeProject("p1", "Home", 0, now());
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

    docdb::testkit::FullDiskVfs vfs;
};

struct WriteKind {
    const char* name;
    // Starts the sentence the user is told.
    QString what;
    // What must be offered back; empty for nothing.
    QString typed;
    std::function<void(FirestoreService&, Timestamp)> write;
    // Whether the screen shows what is stored again.
    std::function<bool(const FirestoreService&)> shownAsStored;
};

const MKTask* taskOf(const FirestoreService& s, const QString& id)
{
    for (const MKTask& t : s.tasks())
        if (t.id == id)
            return &t;
    return nullptr;
}

const Project* projectIn(const FirestoreService& s, const QString& id)
{
    for (const Project& p : s.projects())
        if (p.id == id)
            return &p;
    return nullptr;
}

const QList<WriteKind>& writeKinds()
{
    static const QList<WriteKind> kinds{
        {"task edit",
         QStringLiteral("Your change"),
         {},
         [](FirestoreService& s, Timestamp) {
             MKTask t = *taskOf(s, "t1");
             t.title = QStringLiteral("New title");
             s.updateTask(t, false);
         },
         [](const FirestoreService& s) { return taskOf(s, "t1") && taskOf(s, "t1")->title == "Old title"; }},
        {"completion",
         QStringLiteral("Your change"),
         {},
         [](FirestoreService& s, Timestamp) { s.completeTaskWithUndo(*taskOf(s, "t1")); },
         [](const FirestoreService& s) { return taskOf(s, "t1") && !taskOf(s, "t1")->isCompleted; }},
        {"move",
         QStringLiteral("Your change"),
         {},
         [](FirestoreService& s, Timestamp) { s.moveTasks({*taskOf(s, "t1")}, QStringLiteral("p2")); },
         [](const FirestoreService& s) { return taskOf(s, "t1") && !taskOf(s, "t1")->projectId; }},
        {"delete",
         QStringLiteral("Your change"),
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
             for (const ProjectGroup& g : s.projectGroups())
                 if (g.id == "g1")
                     s.deleteProjectGroup(g);
         },
         [](const FirestoreService& s) { return s.projectGroups().size() == 1; }},
        {"new note", QStringLiteral("Your new note \u201cGroceries\u201d"), QStringLiteral("Groceries\n\nMilk, eggs"),
         [](FirestoreService& s, Timestamp at) {
             MKNote n = makeNote("n2", "Groceries", 1, at);
             n.body = QStringLiteral("Milk, eggs");
             s.addNote(n);
         },
         [](const FirestoreService& s) { return idsOf(s.notes()) == QStringList{"n1"}; }},
        {"note edit", QStringLiteral("Your change to the note \u201cNew note\u201d"),
         QStringLiteral("New note\n\nNew body"),
         [](FirestoreService& s, Timestamp) {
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
         [](FirestoreService& s, Timestamp) { s.softDeleteTemplate(s.templates().front()); },
         [](const FirestoreService& s) { return idsOf(s.templates()) == QStringList{"tp1"}; }},
    };
    return kinds;
}

} // namespace

TEST_F(RefusedWritesTest, EveryWriteTheDiskRefusesIsTakenBackToldAndItsTextOffered)
{
    int run = 0;
    for (Mode mode : {Mode::full, Mode::readOnly}) {
        for (const WriteKind& kind : writeKinds()) {
            SCOPED_TRACE(std::string(kind.name) + (mode == Mode::full ? ", full disk" : ", read-only disk"));
            vfs.setMode(Mode::working);
            onDatabaseFile(QStringLiteral("run%1.docdb").arg(++run));
            putAnnsData();
            Session& ann = listening(QStringLiteral("ann"));
            ASSERT_TRUE(taskOf(*ann.store, "t1"));
            ASSERT_TRUE(kind.shownAsStored(*ann.store)) << "the fixture shows what is stored";

            vfs.setMode(mode);
            kind.write(*ann.store, now());
            settle();
            vfs.setMode(Mode::working);
            settle();

            ASSERT_TRUE(ann.store->storageError());
            EXPECT_TRUE(ann.store->storageError()->startsWith(kind.what + QStringLiteral(" wasn\u2019t saved because")))
                << ann.store->storageError()->toStdString();
            EXPECT_EQ(ann.store->storageErrorTyped(), kind.typed);
            EXPECT_TRUE(kind.shownAsStored(*ann.store)) << "taken back on screen";
        }
    }
}
