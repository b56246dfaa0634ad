/*
 * Checks how a Project is read from and written to its two forms, the document map and JSON.
 * Reading a document is lenient: beyond id and name, a missing or mistyped value gives a default,
 * and a FakeClock supplies the time for missing timestamps. Reading JSON is strict and throws
 * instead. The document form also leaves out the reader's own rights, which JSON carries, so the
 * two round trips treat those fields differently.
 */
#include "RecordSamples.h"
#include "models/Project.h"
#include "testkit/platform/FakeClock.h"

#include <gtest/gtest.h>

using namespace mk;
using namespace mk::test;

namespace {

// The same instant as in minimalProject(), so a project read without timestamps equals that
// sample. The last digits, 321, lie below a millisecond and would expose a clock value cut to
// milliseconds.
const Timestamp kNow = Timestamp::fromMicros(1'741'000'000'654'321);

} // namespace

// The result is an empty optional both when id or name is absent and when it has another type,
// such as the number 1 for id or an array for name.
TEST(ProjectRecord, IdAndNameAreRequired)
{
    FakeClock clock(kNow);
    EXPECT_FALSE(Project::from(Map{}, clock));
    EXPECT_FALSE(Project::from(Map{{"name", "n"}}, clock));
    EXPECT_FALSE(Project::from(Map{{"id", "i"}}, clock));
    EXPECT_FALSE(Project::from(Map{{"id", 1}, {"name", "n"}}, clock));
    EXPECT_FALSE(Project::from(Map{{"id", "i"}, {"name", Array{}}}, clock));
}

// The whole-record comparison covers createdAt and updatedAt, which come from the clock here. The
// checks after it spell out values that minimalProject() leaves to the type's initialisers; a
// changed initialiser would alter both sides of the comparison alike and go unnoticed without
// them.
TEST(ProjectRecord, MissingFieldsTakeTheirDefaults)
{
    FakeClock clock(kNow);
    const auto project = Project::from(Map{{"id", "P-2"}, {"name", "Work"}}, clock);
    ASSERT_TRUE(project);
    EXPECT_EQ(*project, minimalProject());
    EXPECT_EQ(project->kanbanColumns, (QStringList{"todo", "inProgress", "done"}));
    EXPECT_EQ(project->defaultView, ProjectViewMode::list);
    EXPECT_FALSE(project->myPermissions);
    EXPECT_FALSE(project->amOwner);
}

TEST(ProjectRecord, ValuesOfAnotherTypeFallBackToDefaults)
{
    FakeClock clock(kNow);
    const Map base{{"id", "P-2"}, {"name", "Work"}};
    const auto plain = *Project::from(base, clock);
    struct Case {
        const char* key;
        Value value;
    };
    // Types must match exactly: 1.0 is refused for the integer sortOrder, 1 for a boolean and
    // 1'700'000'000 for a timestamp. View names are case-sensitive, so "Kanban" falls back to the
    // default. One wrong element rejects a whole list: {"a", 1} gives the default columns, not a
    // list with just "a".
    const Case cases[] = {
        {"icon", 1},
        {"color", true},
        {"sortOrder", 1.0},
        {"defaultView", 1},
        {"defaultView", "Kanban"},
        {"defaultView", "board"},
        {"kanbanColumns", Array{"a", 1}},
        {"kanbanColumns", "todo"},
        {"createdAt", 1'700'000'000},
        {"updatedAt", "2025-01-01"},
        {"ownerId", 3},
        {"memberIds", Array{"u", false}},
        {"isShared", "true"},
        {"hideFromToday", 1},
        {"hideFromInbox", nullptr},
        {"isSharedInbox", "yes"},
        {"isPersonalInbox", 0},
        {"friendshipId", Array{}},
        {"sharedProjectId", 1},
        {"members", Map{{"userId", "u"}, {"displayName", "d"}}},
        {"members", Array{Map{{"userId", "u"}, {"displayName", "d"}}, "loose"}},
        {"memberLimit", "5"},
        {"memberLimit", 5.0},
        {"myPermissions", "all"},
        {"amOwner", "true"},
        {"teamId", 1},
        {"linkedProductId", 1},
        {"linkedProductSlug", 1},
        {"linkedMilestoneId", 1},
        {"groupId", 1},
        {"isDeleted", "true"},
        {"deletedAt", 5},
        {"ownerEmail", "x@y.z"},
    };
    for (const Case& c : cases) {
        const auto project = Project::from(with(base, c.key, c.value), clock);
        // A bad optional field must not cost the whole project. The assertion also guards the
        // dereference on the next line.
        ASSERT_TRUE(project) << c.key;
        EXPECT_EQ(*project, plain) << c.key << " = " << c.value.toDebugString().toStdString();
    }
    // Counterparts to the fallbacks above: a valid view name is taken over, and an empty column
    // list stays empty instead of turning into the three default columns.
    EXPECT_EQ(Project::from(with(base, "defaultView", Value("kanban")), clock)->defaultView, ProjectViewMode::kanban);
    EXPECT_TRUE(Project::from(with(base, "kanbanColumns", Value(Array{})), clock)->kanbanColumns.isEmpty());
}

TEST(ProjectRecord, OwnRightsComeFromPermissionsThenRole)
{
    FakeClock clock(kNow);
    const Map base{{"id", "p"}, {"name", "n"}};
    struct Case {
        const char* name;
        Map extra;
        std::optional<SharingPermissions> permissions;
        std::optional<bool> amOwner;
    };
    // A permissions map wins over myRole, and an explicit amOwner wins over the ownership the role
    // implies. Rights absent from the map are not granted, so an empty map means viewOnly(), not
    // missing permissions. An unrecognised role string such as "Owner" gives all() without
    // ownership, while a role that is no string leaves both fields unset.
    const Case cases[] = {
        {"viewer role", Map{{"myRole", "viewer"}}, SharingPermissions::viewOnly(), false},
        {"owner role", Map{{"myRole", "owner"}}, SharingPermissions::all(), true},
        {"completer role", Map{{"myRole", "completer"}}, SharingPermissions{true, true, false, true}, false},
        {"unknown role", Map{{"myRole", "Owner"}}, SharingPermissions::all(), false},
        {"amOwner beats role", Map{{"myRole", "viewer"}, {"amOwner", true}}, SharingPermissions::viewOnly(), true},
        {"empty permissions map", Map{{"myPermissions", Map{}}}, SharingPermissions::viewOnly(), std::nullopt},
        {"map beats role", Map{{"myPermissions", Map{{"canEdit", true}}}, {"myRole", "owner"}},
         SharingPermissions{true, false, true, false}, true},
        {"mistyped map falls back to role", Map{{"myPermissions", "x"}, {"myRole", "viewer"}},
         SharingPermissions::viewOnly(), false},
        {"amOwner alone", Map{{"amOwner", false}}, std::nullopt, false},
        {"role of another type", Map{{"myRole", 1}}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        Map data = base;
        // No case repeats id or name, so adding the extras to the base cannot collide with its
        // keys.
        for (const auto& [key, value] : c.extra)
            data.emplace(key, value);
        const auto project = Project::from(data, clock);
        ASSERT_TRUE(project) << c.name;
        EXPECT_EQ(project->myPermissions, c.permissions) << c.name;
        EXPECT_EQ(project->amOwner, c.amOwner) << c.name;
    }
}

// The second map has no displayName and is dropped alone, which leaves a and c in their order. A
// list element that is not a map at all, like "loose" in the fallback cases, makes the whole list
// absent instead.
TEST(ProjectRecord, MembersKeepOrderAndDropMapsThatAreNoMember)
{
    FakeClock clock(kNow);
    const Map data{{"id", "p"},
                   {"name", "n"},
                   {"members", Array{Map{{"userId", "a"}, {"displayName", "A"}}, Map{{"userId", "b"}},
                                     Map{{"userId", "c"}, {"displayName", "C"}}}}};
    const auto project = Project::from(data, clock);
    ASSERT_TRUE(project && project->members);
    ASSERT_EQ(project->members->size(), 2);
    EXPECT_EQ((*project->members)[0].userId, "a");
    EXPECT_EQ((*project->members)[1].userId, "c");

    // An empty list must stay distinct from an absent one, so the optional is checked before its
    // content.
    const auto empty = Project::from(with(data, "members", Value(Array{})), clock);
    ASSERT_TRUE(empty->members);
    EXPECT_TRUE(empty->members->isEmpty());
}

TEST(ProjectRecord, WritesAlwaysWrittenKeysAndNeverTheMembersOwnRights)
{
    // Unset optional fields leave no key at all rather than a null, and isDeleted is left out
    // while it is false.
    EXPECT_EQ(keysOf(minimalProject().toFirestoreData()),
              keys({"id", "name", "sortOrder", "defaultView", "kanbanColumns", "createdAt", "updatedAt", "isShared",
                    "hideFromToday", "hideFromInbox", "isSharedInbox", "isPersonalInbox"}));
    EXPECT_EQ(*minimalProject().toFirestoreData().value("defaultView"), Value("list"));

    FakeClock clock(kNow);
    // The rights given here are taken in on reading but must not be written back. isDeleted is in
    // the list below because this project is not deleted.
    const Map reference{{"id", "p"},       {"name", "n"},       {"myPermissions", Map{{"canAdd", true}}},
                        {"amOwner", true}, {"myRole", "owner"}, {"ownerEmail", "o@x.y"}};
    const Map written = Project::from(reference, clock)->toFirestoreData();
    for (const char* key : {"myPermissions", "amOwner", "myRole", "ownerEmail", "isDeleted"})
        EXPECT_FALSE(written.contains(key)) << key;
}

TEST(ProjectRecord, DocumentRoundTripKeepsEverythingButOwnRights)
{
    Project project = fullProject();
    const Map written = project.toFirestoreData();
    EXPECT_EQ(*written.value("isDeleted"), Value(true));
    EXPECT_EQ(*written.value("members"),
              Value(Array{member("u1", true).toFirestoreData(), member("u2", false).toFirestoreData()}));

    // Own rights are set so that their loss in the document form shows. The empty member list must
    // come back present, and isDeleted, which is not written when false, must read back as false.
    project.myPermissions = SharingPermissions::all();
    project.amOwner = true;
    project.members = QList<SharedProjectMember>{};
    project.isDeleted = false;
    const auto back = Project::from(project.toFirestoreData());
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->myPermissions);
    EXPECT_FALSE(back->amOwner);
    ASSERT_TRUE(back->members);
    EXPECT_TRUE(back->members->isEmpty());
    EXPECT_FALSE(back->isDeleted);
    // Own rights are the one expected loss. With them cleared, the comparison covers everything
    // else in the record, including deletedAt, which is still set.
    project.myPermissions.reset();
    project.amOwner.reset();
    EXPECT_EQ(*back, project);
}

TEST(ProjectRecord, JsonFormCarriesAllFieldsIncludingOwnRights)
{
    Project project = fullProject();
    project.myPermissions = SharingPermissions{true, false, true, false};
    project.amOwner = false;
    // fullProject() sets 27 fields and the two own rights make 29, so a further key in the JSON
    // form fails here until the count is updated.
    EXPECT_EQ(keysOf(project.toJson()).size(), 29u);
    EXPECT_EQ(Project::fromJson(nlohmann::json::parse(project.toJson().dump())), project);
    // JSON writes isDeleted even when it is false, which gives 13 keys against the 12 of the
    // document form.
    EXPECT_EQ(keysOf(minimalProject().toJson()),
              keys({"id", "name", "sortOrder", "defaultView", "kanbanColumns", "createdAt", "updatedAt", "isShared",
                    "hideFromToday", "hideFromInbox", "isSharedInbox", "isPersonalInbox", "isDeleted"}));

    // The values "board" and {"a", 1} make from() fall back to defaults, but here they must stop
    // decoding. Each is put into its own copy of a good object, so that one fault alone causes the
    // exception.
    const nlohmann::json good = minimalProject().toJson();
    nlohmann::json board = good;
    board["defaultView"] = "board";
    EXPECT_THROW(Project::fromJson(board), jsoncodec::DecodingError);
    nlohmann::json columns = good;
    columns["kanbanColumns"] = {"a", 1};
    EXPECT_THROW(Project::fromJson(columns), jsoncodec::DecodingError);
}
