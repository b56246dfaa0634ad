// The one builder of the app's paths: each builder names the document its
// caller means, and an id that is not one clean segment reaches no document
// at all, never another one.
#include "access/DataPaths.h"

#include <gtest/gtest.h>

#include <functional>

namespace mk {

namespace {

using docdb::ResourcePath;

// One row for each builder and id position. `build` takes only the id under test and fixes the
// other arguments, and `withGoodId` is the path expected for the id "u1".
struct Builder {
    const char* name;
    std::function<ResourcePath(const QString&)> build;
    const char* withGoodId;
};

// A builder that takes two ids has a row for each, with the other one valid, so a refusal can only
// come from the id under test. That is why the row by project expects "mk_users/u1/projects/u1":
// the fixed member and the tested project are both "u1".
const Builder builders[] = {
    {"user root", [](const QString& id) { return DataPaths::userRoot(id); }, "mk_users/u1"},
    {"user collection", [](const QString& id) { return DataPaths::userCollection(id, QStringLiteral("tasks")); },
     "mk_users/u1/tasks"},
    {"profile settings", [](const QString& id) { return DataPaths::profileSettings(id); },
     "mk_users/u1/profile/settings"},
    {"member's reference, by member",
     [](const QString& id) { return DataPaths::memberProjectReference(id, QStringLiteral("p1")); },
     "mk_users/u1/projects/p1"},
    {"member's reference, by project",
     [](const QString& id) { return DataPaths::memberProjectReference(QStringLiteral("u1"), id); },
     "mk_users/u1/projects/u1"},
    {"shared project collection",
     [](const QString& id) { return DataPaths::sharedProjectCollection(id, QStringLiteral("members")); },
     "mk_shared_projects/u1/members"},
    {"shared project info", [](const QString& id) { return DataPaths::sharedProjectInfo(id); },
     "mk_shared_projects/u1/meta/info"},
    {"shared template info", [](const QString& id) { return DataPaths::sharedTemplateInfo(id); },
     "mk_shared_templates/u1/meta/info"},
    {"shared template members",
     [](const QString& id) { return DataPaths::sharedTemplateCollection(id, QStringLiteral("members")); },
     "mk_shared_templates/u1/members"},
    {"friendship", [](const QString& id) { return DataPaths::treeDocument(DataPaths::friends(), id); },
     "mk_friends/u1"},
    {"e-mail index entry", [](const QString& id) { return DataPaths::treeDocument(DataPaths::userEmails(), id); },
     "mk_user_emails/u1"},
};

// Runs each builder with one good id, to pin the exact path, and then with each bad id, to see
// that the result is no usable path. A new builder that takes an id needs a row in the table to be
// covered here.
TEST(DataPathsTest, EachBuilderNamesItsDocumentAndRefusesAnIdThatIsNotOneSegment)
{
    // Ids that would change the shape of a path if they were simply joined in. With "u1/tasks/t1"
    // the user root would become "mk_users/u1/tasks/t1", a task's path instead of a user's. The
    // others are empty, add an empty segment at one end, or are the relative names "." and "..".
    const QStringList bad{QString(),
                          QStringLiteral("u1/tasks/t1"),
                          QStringLiteral("/"),
                          QStringLiteral("."),
                          QStringLiteral(".."),
                          QStringLiteral("u1/"),
                          QStringLiteral("/u1")};
    for (const Builder& b : builders) {
        // Together with the inner trace, a failure names both the builder and the id.
        SCOPED_TRACE(b.name);
        const ResourcePath good = b.build(QStringLiteral("u1"));
        // Stops the test here, since the refusals below prove little for a builder that refuses
        // good ids too.
        ASSERT_TRUE(good.isValid());
        EXPECT_EQ(good.toString(), QString::fromLatin1(b.withGoodId));
        for (const QString& id : bad) {
            SCOPED_TRACE(id.toStdString());
            const ResourcePath path = b.build(id);
            EXPECT_FALSE(path.isValid()) << path.toString().toStdString();
            // An invalid path must not pass as a document or a collection either, for callers that
            // ask only one of these.
            EXPECT_FALSE(path.isDocument());
            EXPECT_FALSE(path.isCollection());
        }
    }
    // An e-mail address, a code with odd characters: one segment each.
    EXPECT_TRUE(DataPaths::treeDocument(DataPaths::userEmails(), QStringLiteral("ada+x@example.com")).isDocument());
}

// Builds paths with the builders and reads them back, then tries near misses that each differ from
// the right shape in one way, such as the tree, the collection or the length.
TEST(DataPathsTest, ReadsBackOnlyTheShapesItBuilds)
{
    const auto item = DataPaths::sharedProjectItem(
        DataPaths::sharedProjectCollection(QStringLiteral("p1"), QStringLiteral("tasks"))
            .document(QStringLiteral("t1")));
    // The lines below read the value, so an empty result has to end the test here.
    ASSERT_TRUE(item);
    // The parts come back in path order: project id, collection, item id.
    EXPECT_EQ((*item)[0], QStringLiteral("p1"));
    EXPECT_EQ((*item)[1], QStringLiteral("tasks"));
    EXPECT_EQ((*item)[2], QStringLiteral("t1"));
    // In turn: two segments too long, a project without an item, the users' tree, the templates'
    // tree, and a collection without a document.
    for (const char* other : {"mk_shared_projects/p1/meta/info/x/y", "mk_shared_projects/p1", "mk_users/p1/tasks/t1",
                              "mk_shared_templates/p1/tasks/t1", "mk_shared_projects/p1/tasks"})
        EXPECT_FALSE(DataPaths::sharedProjectItem(ResourcePath::parse(QString::fromLatin1(other)))) << other;

    const ResourcePath task =
        DataPaths::userCollection(QStringLiteral("u1"), QStringLiteral("tasks")).document(QStringLiteral("t1"));
    // The same path is tested against two users, so the answer must depend on the id in the path
    // and not only on its shape.
    EXPECT_TRUE(DataPaths::isUserTask(task, QStringLiteral("u1")));
    EXPECT_FALSE(DataPaths::isUserTask(task, QStringLiteral("u2")));
    // Another collection, another tree, and a path that starts like a task's but goes two segments
    // deeper, which a test of the beginning alone would accept.
    for (const char* other : {"mk_users/u1/notes/t1", "mk_shared_projects/u1/tasks/t1", "mk_users/u1/tasks/t1/x/y"})
        EXPECT_FALSE(DataPaths::isUserTask(ResourcePath::parse(QString::fromLatin1(other)), QStringLiteral("u1")))
            << other;
}

} // namespace

} // namespace mk
