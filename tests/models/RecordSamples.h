/*
 * Builds fixed sample records, a full and a minimal one per type, for comparison after a trip
 * through a document or JSON. Each call returns a fresh record, so a test may change its copy
 * freely. Values are chosen to expose losses: timestamps carry single microseconds, neighbouring
 * fields differ, and lists are not always sorted. Changing a sample affects the round-trip test
 * and the Project tests, which compare against exact values and key sets.
 */
#pragma once

#include "ModelTestSupport.h"
#include "models/FriendRequest.h"
#include "models/MKNote.h"
#include "models/MKTask.h"
#include "models/Project.h"
#include "models/SharedProjectMember.h"
#include "models/TaskTemplate.h"

namespace mk::test {

// Records with every optional field set, and with only what is required: the
// samples the round-trip test and the per-record tests share.

inline MKTask fullTask()
{
    MKTask t;
    t.id = QStringLiteral("T-1");
    t.title = QStringLiteral("Buy milk");
    t.notes = QStringLiteral("two\nlines");
    // The final 1 is one microsecond, which a codec working in milliseconds would drop. The other
    // timestamps of this task end in different digits, so two swapped fields would not compare
    // equal.
    t.dueDate = Timestamp::fromMicros(1'741'100'000'000'001);
    t.dueTime = QStringLiteral("09:30");
    t.priority = TaskPriority::medium;
    t.projectId = QStringLiteral("P-1");
    t.isCompleted = true;
    t.completedAt = Timestamp::fromMicros(1'741'200'000'000'002);
    t.createdAt = Timestamp::fromMicros(1'741'000'000'000'003);
    t.updatedAt = Timestamp::fromMicros(1'741'000'000'000'004);
    // Sets all four parts of the rule, so the nested record is carried through the task's round
    // trip too: every 2 weeks, on days 1 and 4, with an end date.
    t.recurringRule = RecurringRule{RecurringFrequency::weekly, 2, QList<qint64>{1, 4}, Timestamp::fromMicros(5)};
    // A negative value checks that the sign survives.
    t.sortOrder = -7;
    t.kanbanColumn = QStringLiteral("inProgress");
    t.subtasks = QList<SubTask>{{QStringLiteral("S-1"), QStringLiteral("Milk"), true},
                                {QStringLiteral("S-2"), QStringLiteral("Eggs"), false}};
    t.createdBy = QStringLiteral("u1");
    t.createdByName = QStringLiteral("Ann");
    t.completedBy = QStringLiteral("u2");
    t.completedByName = QStringLiteral("Bo");
    // The order u2, u1 is deliberately not alphabetical: a codec that sorted the ids would fail
    // the comparison. The name map below covers just u2, so ids without a name must be kept as
    // well.
    t.assigneeIds = QStringList{QStringLiteral("u2"), QStringLiteral("u1")};
    t.assigneeNames = QMap<QString, QString>{{QStringLiteral("u2"), QStringLiteral("Bo")}};
    t.reminderMinutes = -1;
    t.isDeleted = true;
    t.deletedAt = Timestamp::fromMicros(1'741'300'000'000'006);
    return t;
}

inline MKTask minimalTask()
{
    MKTask t;
    t.id = QStringLiteral("T-2");
    // A null QString compares equal to an empty one, so the title may come back as either.
    t.title = QString();
    // The timestamps differ from each other, so reading one in place of the other would show.
    // Fields not set here keep the initial values of MKTask.
    t.createdAt = Timestamp::fromMicros(10);
    t.updatedAt = Timestamp::fromMicros(20);
    return t;
}

inline SharedProjectMember member(const char* id, bool owner)
{
    // The owner flag also decides the email and the permissions. member("u1", true) has an email
    // and all rights, while member("u2", false) is called "Name u2", has no email and gets a
    // restricted set, so the pair covers the optional field both ways.
    return SharedProjectMember{QString::fromLatin1(id),
                               QStringLiteral("Name ") + QString::fromLatin1(id),
                               owner ? std::optional(QStringLiteral("a@b.c")) : std::nullopt,
                               owner ? SharingPermissions::all() : SharingPermissions{true, true, false, true},
                               owner,
                               Timestamp::fromMicros(77)};
}

inline Project fullProject()
{
    // myPermissions and amOwner stay unset because the document form does not carry them; with
    // them set, this sample could not pass the document round trip. Tests that need them set them
    // on their own copy.
    Project p;
    p.id = QStringLiteral("P-1");
    p.name = QStringLiteral("Home");
    p.icon = QStringLiteral("house.fill");
    p.color = QStringLiteral("#FF8800");
    p.sortOrder = 3;
    p.defaultView = ProjectViewMode::kanban;
    p.kanbanColumns = {QStringLiteral("todo"), QStringLiteral("done")};
    p.createdAt = Timestamp::fromMicros(1'700'000'000'000'001);
    p.updatedAt = Timestamp::fromMicros(1'700'000'000'000'002);
    p.ownerId = QStringLiteral("u1");
    p.memberIds = QStringList{QStringLiteral("u1"), QStringLiteral("u2")};
    p.isShared = true;
    p.hideFromToday = true;
    p.hideFromInbox = true;
    p.isSharedInbox = true;
    p.isPersonalInbox = true;
    p.friendshipId = QStringLiteral("f1");
    p.sharedProjectId = QStringLiteral("sp1");
    // One member with an email and one without, in an order the codec must keep.
    p.members = QList<SharedProjectMember>{member("u1", true), member("u2", false)};
    p.memberLimit = 5;
    p.teamId = QStringLiteral("team");
    p.linkedProductId = QStringLiteral("prod");
    p.linkedProductSlug = QStringLiteral("slug");
    p.linkedMilestoneId = QStringLiteral("ms");
    p.groupId = QStringLiteral("g1");
    p.isDeleted = true;
    p.deletedAt = Timestamp::fromMicros(1'700'000'000'000'003);
    return p;
}

inline Project minimalProject()
{
    Project p;
    p.id = QStringLiteral("P-2");
    p.name = QStringLiteral("Work");
    // Must stay equal to kNow in the Project tests, where a project read without timestamps is
    // compared with this sample. updatedAt gets the same value since one fixed clock fills both.
    p.createdAt = Timestamp::fromMicros(1'741'000'000'654'321);
    p.updatedAt = p.createdAt;
    return p;
}

inline TaskTemplate fullTemplate()
{
    TaskTemplate t;
    t.id = QStringLiteral("tpl");
    t.name = QStringLiteral("Trip");
    t.icon = QStringLiteral("airplane");
    // The last two items share the value 1, so that number alone does not fix their order; the
    // list order itself has to survive.
    t.items = {{"i1", "Tickets", 0}, {"i2", "Hotel", 1}, {"i3", "Visa", 1}};
    t.sortOrder = 2;
    t.groupId = QStringLiteral("g");
    t.projectId = QStringLiteral("p");
    t.sharedTemplateId = QStringLiteral("s");
    t.ownerId = QStringLiteral("o");
    t.ownerName = QStringLiteral("Olga");
    t.createdAt = Timestamp::fromMicros(11);
    t.updatedAt = Timestamp::fromMicros(22);
    t.isDeleted = true;
    t.deletedAt = Timestamp::fromMicros(33);
    return t;
}

inline TaskTemplate minimalTemplate()
{
    // No timestamps are set, so createdAt and updatedAt must survive both forms with the values
    // the type starts with.
    TaskTemplate t;
    t.id = QStringLiteral("t");
    t.name = QStringLiteral("n");
    return t;
}

inline MKNote fullNote()
{
    // Values are matched to fields by position, so a change in the field order of MKNote must be
    // followed here. The neighbouring timestamps 1 and 2 differ, to show up a swap.
    return MKNote{"n",
                  "t",
                  QStringLiteral("line 1\nline 2"),
                  QStringLiteral("p"),
                  Timestamp::fromMicros(1),
                  Timestamp::fromMicros(2),
                  QStringLiteral("u"),
                  4};
}

inline MKNote minimalNote()
{
    return MKNote{"n",          "t", QString(), std::nullopt, Timestamp::fromMicros(1), Timestamp::fromMicros(2),
                  std::nullopt, 0};
}

inline FriendRequest fullFriendRequest()
{
    // 1'234'567 microseconds would become 1'234'000 if cut to milliseconds. The status differs
    // from that of the minimal request, so the pair covers two status names.
    return FriendRequest{"r1",
                         "u1",
                         "Ann",
                         "ann@x.y",
                         "u2",
                         QStringLiteral("Bo"),
                         QStringLiteral("bo@x.y"),
                         FriendRequestStatus::cancelled,
                         Timestamp::fromMicros(1'234'567)};
}

inline FriendRequest minimalFriendRequest()
{
    // Differs from the full request in just the two absent optionals and the status.
    return FriendRequest{"r1",
                         "u1",
                         "Ann",
                         "ann@x.y",
                         "u2",
                         std::nullopt,
                         std::nullopt,
                         FriendRequestStatus::pending,
                         Timestamp::fromMicros(1'234'567)};
}

} // namespace mk::test
