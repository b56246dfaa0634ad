// The projects part with the shared trees that follow it, and the notes part
// that asks it for rights.
#include "PartTest.h"
#include "store/NoteStore.h"
#include "store/ProjectStore.h"
#include "store/SharedTrees.h"
#include "store/TaskLists.h"
#include "store/TemplateStore.h"

using namespace mk;
using namespace mk::test;

namespace {

class ProjectPartsTest : public PartTest {
protected:
    // The parts on one context, wired to each other. Members are built in the order they are
    // declared, so projects has to come before notes and templates, which take a reference to it,
    // and trees has to come last because it refers to the other four. Destruction runs the other
    // way round and takes trees first.
    struct Parts {
        explicit Parts(StoreContext& context)
            : projects(context),
              tasks(context),
              notes(context, projects),
              templates(context, projects),
              trees(context, projects, tasks, notes, templates)
        {
            // This connection is what makes the shared trees follow the projects. The lambda keeps
            // the address of this Parts; the sender is one of its members, so the connection ends
            // with it.
            QObject::connect(&projects, &ProjectStore::projectsDelivered, [this] { trees.updateListeners(); });
        }
        ProjectStore projects;
        TaskLists tasks;
        NoteStore notes;
        TemplateStore templates;
        SharedTrees trees;
    };
};

} // namespace

TEST_F(ProjectPartsTest, SharedTreesFollowTheProjectsAndLosingViewDropsTheirLists)
{
    shareProject("p", {{"ann", SharingPermissions::all()}});
    MKTask task = makeTask("t", "Shared task", now());
    task.projectId = QStringLiteral("p");
    put("mk_shared_projects/p/tasks/t", task.toFirestoreData());
    put("mk_shared_projects/p/notes/n", makeNote("n", "Shared note", 0, now()).toFirestoreData());
    Session& ann = open("ann");
    Parts parts(contextFor(ann));
    // Only the projects are attached by hand. The shared tasks and notes arrive because the
    // delivered projects make the trees update their listeners.
    parts.projects.attach();
    settle();

    ASSERT_EQ(idsOf(parts.projects.projects()), QStringList{"p"});
    EXPECT_EQ(parts.projects.projects()[0].members->size(), 2) << "members come from the information document";
    EXPECT_EQ(idsOf(parts.tasks.sharedProjectTasks().value("p")), QStringList{"t"});
    EXPECT_EQ(idsOf(parts.notes.sharedProjectNotes().value("p")), QStringList{"n"});
    EXPECT_TRUE(parts.projects.permissions(parts.projects.projects()[0])->canEdit);

    // Olga takes the right to view away: the lists go, the project stays.
    SharingPermissions none;
    none.canView = false;
    // Ann stays in memberIds and keeps her reference, so the project is still hers to see in the
    // list; only her entry under members has lost the right to view.
    put("mk_shared_projects/p/meta/info",
        docdb::Map{{"ownerId", "olga"},
                   {"memberIds", docdb::Array{"olga", "ann"}},
                   {"members", docdb::Array{member("olga", SharingPermissions::all(), true), member("ann", none)}},
                   {"memberLimit", 10}});
    settle();
    EXPECT_TRUE(parts.projects.viewWithheld("p"));
    EXPECT_FALSE(parts.tasks.sharedProjectTasks().contains("p"));
    EXPECT_FALSE(parts.notes.sharedProjectNotes().contains("p"));
    // Written after the right was withdrawn, to show that a later delivery does not bring the key
    // back.
    put("mk_shared_projects/p/tasks/t2", makeTask("t2", "Later", now()).toFirestoreData());
    settle();
    EXPECT_FALSE(parts.tasks.sharedProjectTasks().contains("p")) << "deliveries stay withheld";

    // The reference goes: so do the listeners and what they published.
    remove("mk_users/ann/projects/p");
    settle();
    EXPECT_TRUE(parts.projects.projects().isEmpty());
    put("mk_shared_projects/p/notes/n2", makeNote("n2", "Unheard", 0, now()).toFirestoreData());
    settle();
    EXPECT_TRUE(parts.notes.sharedProjectNotes().isEmpty());
}

// Two notes are added in a row, one in a shared project that ann may only view and one of her own.
// The first must be refused before anything is stored, and the second must not suffer from it.
TEST_F(ProjectPartsTest, NotesAskTheProjectsForRightsBeforeWriting)
{
    shareProject("p", {{"ann", SharingPermissions::viewOnly()}});
    Session& ann = open("ann");
    Parts parts(contextFor(ann));
    parts.projects.attach();
    parts.notes.attach();
    settle();

    MKNote shared = makeNote("n", "In p", 0, now());
    shared.projectId = QStringLiteral("p");
    parts.notes.addNote(shared);
    parts.notes.addNote(makeNote("own", "Mine", 0, now()));
    settle();
    // Comparing the whole list also shows that the personal note raised no refusal.
    EXPECT_EQ(refusals, QStringList{"You don't have permission to add notes to this project."});
    EXPECT_FALSE(stored("mk_shared_projects/p/notes/n"));
    EXPECT_EQ(idsOf(parts.notes.notes()), QStringList{"own"});
    EXPECT_EQ(idsOf(parts.notes.searchNotes("MINE")), QStringList{"own"});

    // Notes go first because they refer to the projects. Nothing settles before the checks, so
    // detach() itself must empty the published lists.
    parts.notes.detach();
    parts.projects.detach();
    EXPECT_TRUE(parts.notes.notes().isEmpty());
    EXPECT_TRUE(parts.projects.projects().isEmpty());
}
