// The server's account deletion takes the caller's trees and the index
// entries that point at it, reading them by path: a shared database is never
// read whole for one account.
#include "access/DeleteCurrentUserAccount.h"
#include "cloud/docdb/PostgresStorage.h"
#include "cloud/docdb/Storage.h"
#include "support/ParamNames.h"
#include "testkit/cloud/docdb/TestDatabase.h"
#include "testkit/cloud/docdb/WholeReadRefusingStorage.h"
#include "testkit/cloud/postgres/PostgresCluster.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include "support/QtPrinters.h"

using namespace mk;
using namespace mk::docdb;
using mk::cloud::testkit::PostgresCluster;

namespace {

// One row of the parameter table: open hands over a storage that the fixture owns from then on,
// and a null result makes SetUp skip the case instead of failing it.
struct StorageKind {
    const char* name;
    // A fresh storage, or nothing with *skip saying why.
    std::function<std::unique_ptr<DocumentStorage>(QString* skip)> open;
};

// The same tests run once per row, so both storages have to give the same deletion results. The
// sqlite row ignores skip, while the postgres row leaves its reason there before returning null.
const StorageKind kStorages[] = {
    {"sqlite",
     [](QString*) -> std::unique_ptr<DocumentStorage> {
         auto s = Storage::open(QString());
         return s.ok() ? std::unique_ptr<DocumentStorage>(std::move(*s)) : nullptr;
     }},
    {"postgres",
     [](QString* skip) -> std::unique_ptr<DocumentStorage> {
         PostgresCluster* cluster = PostgresCluster::shared(skip);
         if (!cluster)
             return nullptr;
         const QString where = cluster->createDatabase(skip);
         if (where.isEmpty())
             return nullptr;
         auto s = PostgresStorage::open(where);
         if (!s.ok()) {
             *skip = s.error().toString();
             return nullptr;
         }
         return std::unique_ptr<DocumentStorage>(std::move(*s));
     }},
};

MK_PRINT_ROW_AS(StorageKind, name)

class AccountDeletionTest : public ::testing::TestWithParam<StorageKind> {
protected:
    // Builds the chain from the inside out: the row's storage goes into the refusing wrapper, and
    // the wrapper goes into the TestDatabase. GTEST_SKIP returns from here and keeps the test body
    // from running, so the tests can use db and storage without a null check.
    void SetUp() override
    {
        QString skip;
        std::unique_ptr<DocumentStorage> inner = GetParam().open(&skip);
        if (!inner)
            GTEST_SKIP() << "no storage for this case: " << skip.toStdString();
        auto wrapped = std::make_unique<testkit::WholeReadRefusingStorage>(std::move(inner));
        // The raw pointer has to be taken before the move on the next line, which leaves wrapped
        // empty. It does not own the wrapper and is usable as long as db lives.
        storage = wrapped.get();
        db = std::make_unique<testkit::TestDatabase>(std::move(wrapped));
    }

    // Writes one document through the admin client. A Status that converts to true is a failure,
    // hence ASSERT_FALSE. A failed assertion returns from this helper but not from the test that
    // called it.
    void put(const QString& path, const Map& data = {{"x", 1}})
    {
        const Status failure = QCoro::waitFor(db->admin().document(path).set(data));
        ASSERT_FALSE(failure) << failure->toString().toStdString();
    }

    // Runs the deletion directly as the given caller and blocks until its coroutine ends. Whole
    // reads are refused just around that run, so the documents put beforehand and the storedPaths
    // check afterwards are not affected by the refusal.
    functions::CallResult deleteAs(CallerIdentity caller)
    {
        functions::CallContext context;
        context.functionName = functions::DeleteCurrentUserAccount::name;
        context.caller = std::move(caller);
        // The context borrows the admin client from db, which outlives the call because waitFor
        // returns after the run has finished.
        context.admin = &db->admin();
        storage->refuseWholeReads(true);
        functions::CallResult result = QCoro::waitFor(functions::DeleteCurrentUserAccount::run(std::move(context)));
        storage->refuseWholeReads(false);
        return result;
    }

    std::unique_ptr<testkit::TestDatabase> db;
    testkit::WholeReadRefusingStorage* storage = nullptr;
};

TEST_P(AccountDeletionTest, TakesTheCallersTreesAndEntriesAndNothingBeside)
{
    // U signs in with a legacy id L; U1 and "U " are neighbours whose ids
    // start like U's.
    put("mk_users/U");
    put("mk_users/U/tasks/t1");
    put("mk_users/U/profile/settings", {{"friendCode", "CODEU"}});
    put("mk_users/U/projects/p/history/h1");
    put("mk_users/L/notes/n1");
    put("mk_user_emails/u@example.com", {{"userId", "U"}});
    put("mk_friend_codes/CODEL", {{"userId", "L"}});
    // These ids sit close around U in byte order: '.' comes just before '/' and '0' just after it.
    // A path range for U's tree with a loose bound, or a bare prefix match on "U", would take one
    // of them.
    put("mk_users/U1/tasks/t1");
    put("mk_users/U0/tasks/t1");
    put("mk_users/U.x/tasks/t1");
    put("mk_user_emails/o@example.com", {{"userId", "O"}});
    // The project id p also occurs in U's own tree, but this document lies outside the caller's
    // trees and has to stay.
    put("mk_shared_projects/p/tasks/t1");

    const functions::CallResult result = deleteAs(CallerIdentity{"U", QString("L"), QString("u@example.com")});
    ASSERT_TRUE(result.ok()) << result.error().toString().toStdString();
    ASSERT_TRUE(result->value("deleted"));
    EXPECT_EQ(result->value("deleted")->asInt(), 7);
    // Counts the attempts as well, so a deletion that tried a whole read, was refused and still
    // succeeded would fail here.
    EXPECT_EQ(storage->refusedWholeReads(), 0);
    EXPECT_EQ(db->storedPaths(),
              (QStringList{"mk_shared_projects/p/tasks/t1", "mk_user_emails/o@example.com", "mk_users/U.x/tasks/t1",
                           "mk_users/U0/tasks/t1", "mk_users/U1/tasks/t1"}));
}

// A caller with neither a legacy id nor an e-mail is still answered with success and a count of 0.
// V's document is there so that a deletion reaching too far would show.
TEST_P(AccountDeletionTest, AnAccountWithNothingStoredDeletesNothing)
{
    put("mk_users/V/tasks/t1");
    const functions::CallResult result = deleteAs(CallerIdentity{"U", std::nullopt, std::nullopt});
    ASSERT_TRUE(result.ok()) << result.error().toString().toStdString();
    EXPECT_EQ(result->value("deleted")->asInt(), 0);
    EXPECT_EQ(db->storedPaths(), QStringList{"mk_users/V/tasks/t1"});
}

// The row names become part of the test names, where gtest accepts just letters, digits and
// underscores, so a new row needs a name of that form.
INSTANTIATE_TEST_SUITE_P(Storages, AccountDeletionTest, ::testing::ValuesIn(kStorages),
                         [](const ::testing::TestParamInfo<StorageKind>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

} // namespace
