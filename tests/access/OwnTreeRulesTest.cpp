// The app's rules answer for a whole collection of a user's own tree in one
// judgement (a listener of every task is judged again whenever its tree
// changes), and for nothing where a document's data or id could matter.
#include "access/AccessRules.h"
#include "access/DataPaths.h"

#include <gtest/gtest.h>

namespace mk {

using docdb::CallerIdentity;
using docdb::RuleOperation;

TEST(OwnTreeRulesTest, TheOwnersRuleAnswersForEachCollectionOfItsTreeAndNothingElse)
{
    const CallerIdentity alice{QStringLiteral("alice"), QStringLiteral("old-alice"), std::nullopt};
    struct Case {
        const char* name;
        docdb::ResourcePath collection;
        bool wholeAtOnce;
    };
    const Case cases[] = {
        {"own tasks", DataPaths::userCollection(QStringLiteral("alice"), QStringLiteral("tasks")), true},
        {"own notes", DataPaths::userCollection(QStringLiteral("alice"), QStringLiteral("notes")), true},
        {"the earlier uid's tasks", DataPaths::userCollection(QStringLiteral("old-alice"), QStringLiteral("tasks")),
         true},
        {"another user's tasks", DataPaths::userCollection(QStringLiteral("bob"), QStringLiteral("tasks")), false},
        {"a shared project's tasks", DataPaths::sharedProjectCollection(QStringLiteral("p1"), QStringLiteral("tasks")),
         false},
        {"the users themselves", DataPaths::tree(DataPaths::users()), false},
    };
    for (const docdb::Rules& rules : {AccessRules::ownTrees(), AccessRules::all()}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_TRUE(c.collection.isCollection());
            EXPECT_EQ(rules.allowsEveryDocumentIn(alice, RuleOperation::list, c.collection), c.wholeAtOnce);
        }
    }
}

} // namespace mk
