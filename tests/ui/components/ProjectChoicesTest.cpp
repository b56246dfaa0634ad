// Every picker lists each Inbox once, under one name: the user's own Inbox
// as "Inbox" whether or not it has become the personal Inbox project, each
// friend's shared Inbox by that friend.
#include "store/InboxHome.h"
#include "support/ParamNames.h"
#include "ui/components/ProjectChoiceName.h"

#include <QSet>
#include <gtest/gtest.h>

namespace mk::test {
namespace {

Project project(const char* id, const char* name)
{
    Project p;
    p.id = QString::fromUtf8(id);
    p.name = QString::fromUtf8(name);
    return p;
}

// The stored name is deliberately not "Inbox", so a test that expects "Inbox" proves the entry is
// named by the isPersonalInbox flag and not by the name field.
Project personalInbox(const char* id)
{
    Project p = project(id, "Ben Okafor's Inbox");
    p.isShared = true;
    p.isPersonalInbox = true;
    p.icon = QStringLiteral("tray.fill");
    return p;
}

// A two-person Inbox as seen by "ben". Its stored name, "Shared Inbox", appears in none of the
// expected lists: the entry has to be named after the other member.
Project sharedInbox(const char* id, const char* friendName)
{
    Project p = project(id, "Shared Inbox");
    p.isShared = true;
    p.isSharedInbox = true;
    // The user comes first in the list, so taking the first member's name instead of the first one
    // who isn't "ben" would give "From Ben Okafor" and fail.
    SharedProjectMember me, other;
    me.userId = QStringLiteral("ben");
    me.displayName = QStringLiteral("Ben Okafor");
    // Derived from the project id, so two pairs never share a friend: "pair_cleo" gives
    // "pair_cleo-friend".
    other.userId = QString::fromUtf8(id) + QStringLiteral("-friend");
    other.displayName = QString::fromUtf8(friendName);
    p.members = QList<SharedProjectMember>{me, other};
    return p;
}

// A friend's own Inbox the user was added to: an ordinary shared project.
Project friendsInbox(const char* id, const char* name)
{
    Project p = project(id, name);
    p.isShared = true;
    return p;
}

// One row of the table: the projects a picker is given, whether pair Inboxes are listed, and the
// entries expected in order.
struct ChoicesCase {
    const char* name;
    QList<Project> projects;
    SharedInboxChoices sharedInboxes;
    QStringList names;
    // Empty when no project is the personal Inbox; the "Inbox" entry then carries no project id.
    std::optional<QString> inbox; // what the "Inbox" entry files into
};

MK_PRINT_ROW_AS(ChoicesCase, name)

class ProjectChoicesTest : public ::testing::TestWithParam<ChoicesCase> {};

// Compares names in order, then checks uniqueness twice, since two entries could read the same
// with different ids, or read differently and file into the same list.
TEST_P(ProjectChoicesTest, ListEachInboxOnceUnderOneName)
{
    const ChoicesCase& c = GetParam();
    const QList<ProjectChoice> choices = projectChoices(c.projects, QStringLiteral("ben"), c.sharedInboxes);
    QStringList names;
    // The missing id counts as a value of its own here, so a second entry without a project would
    // also be caught as a duplicate.
    QSet<std::optional<QString>> ids;
    for (const ProjectChoice& choice : choices) {
        names << choice.name;
        ids.insert(choice.projectId);
    }
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size()) << "two entries read the same";
    EXPECT_EQ(ids.size(), choices.size()) << "one entry per list";
    ASSERT_FALSE(choices.isEmpty());
    EXPECT_EQ(choices.first().projectId, c.inbox);
    // Ties the picker to inboxHomeId(), so picking "Inbox" and typing a task without picking
    // cannot end up in different places.
    EXPECT_EQ(choices.first().projectId, inboxHomeId(c.projects)) << "the entry files where typed tasks go";
}

// In "SharedInboxStandsForTheInbox" the garden comes first in the input, yet "Inbox" must lead the
// output. "ThreeUsersSharingInboxes" turns five projects into five entries: the pairs read "From
// ..." while the friends' own Inboxes keep their stored names. With leftOut, only the pair
// disappears. Of two personal Inboxes the first, "inbox_ben", is used and "inbox_old" gets no
// entry.
INSTANTIATE_TEST_SUITE_P(
    Lists, ProjectChoicesTest,
    ::testing::Values(ChoicesCase{"NoProjects", {}, SharedInboxChoices::listed, {"Inbox"}, std::nullopt},
                      ChoicesCase{"UnsharedInboxAndAProject",
                                  {project("garden", "Garden")},
                                  SharedInboxChoices::listed,
                                  {"Inbox", "Garden"},
                                  std::nullopt},
                      ChoicesCase{"SharedInboxStandsForTheInbox",
                                  {project("garden", "Garden"), personalInbox("inbox_ben")},
                                  SharedInboxChoices::listed,
                                  {"Inbox", "Garden"},
                                  QStringLiteral("inbox_ben")},
                      ChoicesCase{
                          "ThreeUsersSharingInboxes",
                          {personalInbox("inbox_ben"), sharedInbox("pair_cleo", "Cleo Marsh"),
                           sharedInbox("pair_dana", "Dana Reyes"), friendsInbox("inbox_cleo", "Cleo Marsh's Inbox"),
                           friendsInbox("inbox_dana", "Dana Reyes's Inbox")},
                          SharedInboxChoices::listed,
                          {"Inbox", "From Cleo Marsh", "From Dana Reyes", "Cleo Marsh's Inbox", "Dana Reyes's Inbox"},
                          QStringLiteral("inbox_ben")},
                      ChoicesCase{"TheRowsMenuLeavesThePairsOut",
                                  {personalInbox("inbox_ben"), sharedInbox("pair_cleo", "Cleo Marsh"),
                                   friendsInbox("inbox_cleo", "Cleo Marsh's Inbox")},
                                  SharedInboxChoices::leftOut,
                                  {"Inbox", "Cleo Marsh's Inbox"},
                                  QStringLiteral("inbox_ben")},
                      ChoicesCase{"ALeftoverSecondPersonalInboxIsNoSecondInbox",
                                  {personalInbox("inbox_ben"), personalInbox("inbox_old")},
                                  SharedInboxChoices::listed,
                                  {"Inbox"},
                                  QStringLiteral("inbox_ben")}),
    [](const ::testing::TestParamInfo<ChoicesCase>& row) { return std::string(row.param.name); });

TEST(ProjectChoiceNameTest, ThePersonalInboxReadsInboxWhereverItIsNamed)
{
    EXPECT_EQ(projectChoiceName(personalInbox("inbox_ben"), QStringLiteral("ben")), QStringLiteral("Inbox"));
    // Without a user id the flag alone must still be enough to name the personal Inbox.
    EXPECT_EQ(projectChoiceName(personalInbox("inbox_ben"), std::nullopt), QStringLiteral("Inbox"));
    EXPECT_EQ(projectChoiceName(friendsInbox("inbox_cleo", "Cleo Marsh's Inbox"), QStringLiteral("ben")),
              QStringLiteral("Cleo Marsh's Inbox"));
}

// The friend's name from wherever it is known; a blank one names no one.
TEST(ProjectChoiceNameTest, ASharedInboxNamesItsFriendByTheFirstNameThatSaysSomething)
{
    // The member name is tried first and the friend's name second; a name made only of whitespace
    // counts as missing, and the one chosen is trimmed.
    struct Case {
        const char* member;
        const char* friendName;
        const char* expected;
    };
    const Case cases[] = {
        {"Cleo Marsh", "Cleo M.", "From Cleo Marsh"},
        {"  Cleo Marsh ", "", "From Cleo Marsh"},
        {"", "Cleo M.", "From Cleo M."},
        {"   ", " Cleo M. ", "From Cleo M."},
        {"", "", "From Shared"},
        {"\t", "\n", "From Shared"},
    };
    // For the row with member "   " and friend " Cleo M. ", the blank member is passed over, the
    // friend's name is trimmed, and the result is "From Cleo M.". When both are blank the result
    // is "From Shared".
    for (const Case& c : cases) {
        Project inbox = sharedInbox("inbox_cleo", c.member);
        // The same id is given to the friend below, which makes that friend the other side of this
        // Inbox.
        inbox.friendshipId = QStringLiteral("friendship_cleo");
        Friend cleo;
        cleo.id = QStringLiteral("friendship_cleo");
        cleo.displayName = QString::fromUtf8(c.friendName);
        const QString name = sharedInboxName(sharedInboxFriendName(inbox, QStringLiteral("ben"), {cleo}));
        EXPECT_EQ(name, QString::fromUtf8(c.expected))
            << "member '" << c.member << "', friend '" << c.friendName << "'";
    }
    // A picker knows no friends: a blank member name still names no one.
    EXPECT_EQ(projectChoiceName(sharedInbox("inbox_cleo", " "), QStringLiteral("ben")), QStringLiteral("From Shared"));
}

} // namespace
} // namespace mk::test
