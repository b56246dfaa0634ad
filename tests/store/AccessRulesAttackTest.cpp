// The access-rules attack table (see AccessRulesAttackTable.h) against the
// engine in process.
#include "store/AccessRulesAttackTable.h"

#include "access/AccessRules.h"
#include "support/QtPrinters.h"
#include "testkit/cloud/TestCloud.h"

using namespace mk;
using namespace mk::test::attacks;

namespace {

class AccessRulesAttackTest : public ::testing::TestWithParam<Attempt> {
protected:
    void SetUp() override
    {
        // The rules are in force before the seed is written. The seed goes through the admin
        // handle and waits for each write, so the attempt starts from a finished world.
        cloud.engine()->setRules(AccessRules::all());
        seedWorld([this](const QString& path, const Map& data) {
            const auto status = QCoro::waitFor(cloud.admin().document(path).set(data));
            ASSERT_FALSE(status) << status->toString().toStdString();
        });
    }

    docdb::Database& client(const QString& who)
    {
        // An empty name gives the signed-out database. Otherwise the email is the lower-cased
        // name, so "Ann" signs in with the local part "ann".
        if (who.isEmpty())
            return *cloud.signedOut().database;
        return *cloud.signIn(who, {{"email", who.toLower() + "@example.com"}}).database;
    }

    cloud::testkit::TestCloud cloud;
};

TEST_P(AccessRulesAttackTest, VerdictFollowsTheRules)
{
    const Attempt& attempt = GetParam();
    expectVerdict(cloud.admin(), client(QString::fromLatin1(attempt.who)), attempt);
}

INSTANTIATE_TEST_SUITE_P(Attacks, AccessRulesAttackTest, ::testing::ValuesIn(attempts()),
                         [](const ::testing::TestParamInfo<Attempt>& caseInfo) {
                             // GoogleTest takes this as the test's suffix, so names in the table
                             // must be unique and hold only letters, digits and underscores.
                             return std::string(caseInfo.param.name);
                         });

} // namespace
