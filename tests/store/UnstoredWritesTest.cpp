// A write the database cannot keep (a full or read-only disk) is told to the
// user with what is wrong and where, and the task it was for is named so the
// screen that showed it can take it back.
#include "WriteTest.h"
#include "platform/DataFolderState.h"
#include "store/StoreParts.h"
#include "store/TaskCompletion.h"
#include "testkit/cloud/docdb/FaultInjector.h"

#include <QSignalSpy>

using namespace mk;
using namespace mk::test;

namespace {

// Each test arms the injector with a document path and an error, makes the store write there and
// calls settle() so the refusal can come back. The error arrives after the store call has
// returned, which is why the calls themselves still report success.
class UnstoredWritesTest : public WriteTest {
protected:
    void SetUp() override
    {
        WriteTest::SetUp();
        faults = std::make_shared<docdb::FaultInjector>();
        cloud->engine()->setFaultHooks(faults);
        // The expected sentences quote this folder, so it must be set before a write fails.
        DataFolderState::setFolder(path("data"));
    }
    void TearDown() override
    {
        // The folder is held statically and would otherwise carry over into the next test.
        DataFolderState::setFolder({});
        WriteTest::TearDown();
    }

    std::shared_ptr<docdb::FaultInjector> faults;
};

} // namespace

TEST_F(UnstoredWritesTest, AnAddOrEditTheDiskRefusesIsToldWithTheFolder)
{
    const QString place = QStringLiteral("\u201c%1\u201d").arg(path("data"));
    struct Case {
        const char* name;
        docdb::Error error;
        bool isAdd;
        QString sentence;
    };
    // Three different error codes lead to the same reason, the folder. The ending depends on the
    // action: an add says "add it again", an edit says "try again" and names the task by its new
    // title.
    const Case cases[] = {
        {"add, disk full", docdb::Error::unavailable("commit: database or disk is full"), true,
         "This task wasn\u2019t saved because the folder " + place +
             " cannot be written to. Check that the folder can be written to, then add it again."},
        {"edit, read-only", docdb::Error::internal("commit: attempt to write a readonly database"), false,
         "Your change to the task \u201cRenamed\u201d wasn\u2019t saved because the folder " + place +
             " cannot be written to. Check that the folder can be written to, then try again."},
        {"add, damaged", docdb::Error::dataLoss("commit: database disk image is malformed"), true,
         "This task wasn\u2019t saved because the folder " + place +
             " cannot be written to. Check that the folder can be written to, then add it again."},
    };
    Session& ann = listening("ann");
    putTask("mk_users/ann/tasks/old", makeTask("old", "Old", now()));
    settle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh spy in each pass starts its count at zero, so the check below sees this case
        // alone.
        QSignalSpy lost(ann.store.get(), &FirestoreService::taskNotStored);
        // Cleared so that the sentence found after settle() belongs to this case and is not left
        // from the one before.
        ann.store->setStorageError(std::nullopt);
        if (c.isAdd) {
            // Armed before the add, since it applies to the next commit that touches this path.
            // The id "new" can serve two cases because the refused add leaves no document behind.
            faults->failNextCommit("mk_users/ann/tasks/new", c.error);
            ASSERT_TRUE(ann.store->addTask(makeTask("new", "Buy milk", now()), false));
        } else {
            faults->failNextCommit("mk_users/ann/tasks/old", c.error);
            MKTask edited = *find(ann.store->tasks(), "old");
            edited.title = "Renamed";
            ann.store->updateTask(edited, false);
        }
        settle();
        EXPECT_EQ(ann.store->storageError(), c.sentence);
        EXPECT_EQ(ann.store->permissionError(), std::nullopt);
        // The signal concerns adds, whose task has to vanish from the screen; after a refused edit
        // the task still exists with its old values.
        EXPECT_EQ(lost.size(), c.isAdd ? 1 : 0);
        if (c.isAdd && !lost.isEmpty()) {
            EXPECT_EQ(lost[0][0].toString(), "new");
        }
        EXPECT_FALSE(storedTask("mk_users/ann/tasks/new"));
        EXPECT_EQ(storedTask("mk_users/ann/tasks/old")->title, "Old");
    }
}

// A counter write refused on its own (the tick itself was kept) is taken
// back on screen and told in plain words, once.
TEST_F(UnstoredWritesTest, ACounterTheDiskRefusesAloneIsTakenBackAndTold)
{
    Session& ann = listening("ann");
    putTask("mk_users/ann/tasks/old", makeTask("old", "Old", now()));
    settle();
    ASSERT_FALSE(ann.store->statsData());
    // The fault is tied to the statistics document, so the commit of the task itself goes through
    // and the two outcomes can differ.
    faults->failNextCommit("mk_users/ann/profile/stats", docdb::Error::unavailable("commit: database or disk is full"));
    ASSERT_TRUE(ann.store->parts().completion.completeTask(*find(ann.store->tasks(), "old")));
    ASSERT_TRUE(ann.store->statsData()) << "shown ahead of the database";
    settle();
    ASSERT_TRUE(ann.store->storageError());
    EXPECT_TRUE(
        ann.store->storageError()->startsWith("The update of your statistics wasn\u2019t saved because the folder"))
        << ann.store->storageError()->toStdString();
    // There were no statistics before the tick, so taking the update back means returning to an
    // empty value, not to a zero count.
    EXPECT_FALSE(ann.store->statsData()) << "nothing is stored, nothing is shown";
    EXPECT_TRUE(find(ann.store->tasks(), "old")->isCompleted) << "the tick itself was kept";
}

// With a server keeping the documents, a write refused because the server
// cannot be reached names the server, never the folder; one refused by this
// computer's disk (the kept writes' file) still names the folder.
TEST_F(UnstoredWritesTest, AWriteRefusedOnTheWayToTheServerNamesTheServer)
{
    // Set before the session opens, so that it starts with the documents kept on a server.
    keptOnServer = true;
    const QString place = QStringLiteral("\u201c%1\u201d").arg(path("data"));
    struct Case {
        const char* name;
        const char* doc;
        docdb::Error error;
        QString sentence;
    };
    // The document is the same in all three cases, so the error alone decides the wording:
    // `unavailable` and `deadlineExceeded` blame the server, while `internal` from the kept-writes
    // file blames the folder.
    const Case cases[] = {
        {"a tick's counter, server away", "mk_users/ann/profile/stats",
         docdb::Error::unavailable("A transaction needs the server, and it cannot be reached."),
         "The update of your statistics wasn\u2019t saved because the server can\u2019t be reached. Please try "
         "again."},
        {"a tick's counter, answer too slow", "mk_users/ann/profile/stats",
         docdb::Error{docdb::ErrorCode::deadlineExceeded, "The server did not answer in time."},
         "The update of your statistics wasn\u2019t saved because the server can\u2019t be reached. Please try "
         "again."},
        {"a tick's counter, kept-writes file read-only", "mk_users/ann/profile/stats",
         docdb::Error::internal("keep a write: attempt to write a readonly database"),
         "The update of your statistics wasn\u2019t saved because the folder " + place +
             " cannot be written to. Check that the folder can be written to, then try again."},
    };
    Session& ann = listening("ann");
    // One open task per case, t0 to t2, because a tick uses its task up and a completed one could
    // not be ticked again.
    for (int i = 0; i < int(std::size(cases)); ++i)
        putTask(QStringLiteral("mk_users/ann/tasks/t%1").arg(i), makeTask(QStringLiteral("t%1").arg(i), "Task", now()));
    settle();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        ann.store->setStorageError(std::nullopt);
        faults->failNextCommit(c.doc, c.error);
        ASSERT_TRUE(
            ann.store->parts().completion.completeTask(*find(ann.store->tasks(), QStringLiteral("t%1").arg(i))));
        settle();
        ASSERT_TRUE(ann.store->storageError());
        EXPECT_EQ(*ann.store->storageError(), c.sentence);
    }
}

// With a server keeping the documents, a streak transaction that could not
// reach it is kept, not told, and written once a write of the statistics is
// taken; on this computer's own database the same failure is the disk's,
// and told.
TEST_F(UnstoredWritesTest, AStreakTheServerCouldNotBeReachedForIsWrittenOnceItTakesWrites)
{
    // `written` is the expected end state: true means the streak ends up stored and no error is
    // told, false means the reverse.
    struct Case {
        const char* name;
        bool onServer;
        docdb::Error error;
        bool written;
    };
    // The first and last cases carry the same error code; what separates them is `onServer`, so
    // the code alone cannot decide whether a streak is kept for later.
    const Case cases[] = {
        {"server away", true, docdb::Error::unavailable("A transaction needs the server, and it cannot be reached."),
         true},
        {"answer too slow", true, docdb::Error{docdb::ErrorCode::deadlineExceeded, "No answer in time."}, true},
        {"local disk full", false, docdb::Error::unavailable("commit: database or disk is full"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keptOnServer = c.onServer;
        // The position in the table makes the users ann0, ann1 and bob2, so no case finds a streak
        // or task stored by an earlier one.
        const QString uid = QString::fromLatin1(c.onServer ? "ann" : "bob") + QString::number(&c - cases);
        Session& user = listening(uid);
        putTask("mk_users/" + uid + "/tasks/t", makeTask("t", "Task", now()));
        settle();
        // The failure hits one commit, so a later attempt at the same document can succeed.
        faults->failNextCommit("mk_users/" + uid + "/profile/streaks", c.error);
        ASSERT_TRUE(user.store->parts().completion.completeTask(*find(user.store->tasks(), "t")));
        settle();
        const auto streak = stored("mk_users/" + uid + "/profile/streaks");
        EXPECT_EQ(streak.has_value(), c.written);
        if (streak && c.written) {
            // The first completed task of a new user starts the streak at 1; a repeat that counted
            // twice would show here.
            EXPECT_EQ(*streak->value("currentStreak"), docdb::Value(1));
        }
        // Exactly one of the two must hold: the streak was stored, or the user was told.
        EXPECT_EQ(user.store->storageError().has_value(), !c.written)
            << user.store->storageError().value_or("").toStdString();
    }
}
