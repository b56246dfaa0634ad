// Two app service stacks in two processes, each with XDG folders of its own
// and signed in as another user through one server on loopback: they become
// friends by code, A shares a project, B completes a task, A sees it and
// the activity event live; A unshares, B loses the project and A keeps every
// task. Each stack is this test program again, run as AppStackChild and
// driven line by line over its standard input and output.
#include "ServerFixture.h"
#include "sharing/ProfileService.h"

#include "app/ServerBackend.h"
#include "cloud/auth/Auth.h"
#include "models/Friend.h"
#include "models/SharingPermissions.h"
#include "sharing/ActivityService.h"
#include "sharing/FriendRequestService.h"
#include "sharing/FriendshipService.h"
#include "sharing/MembershipService.h"
#include "sharing/ProjectSharingService.h"
#include "sharing/ShareService.h"
#include "sharing/UnshareService.h"
#include "store/AuthAccess.h"
#include "store/DataIdentity.h"
#include "store/FirestoreService.h"
#include "store/StoreParts.h"
#include "store/TaskCompletion.h"
#include "testkit/cloud/postgres/PostgresCluster.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QProcess>
#include <iostream>

using mk::server::test::ServerFixture;

namespace {

using namespace mk;

// Blocks until the task is done while an event loop keeps turning, so store listeners can fire
// during the call and lists read before it may have changed after it.
template <typename T>
T run(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}
void run(QCoro::Task<> task)
{
    QCoro::waitFor(std::move(task));
}

// Tests the condition before the deadline in each round, so one that already holds returns true at
// once and one made true by the last batch of events still counts. Without the event processing no
// snapshot would arrive and the condition could never change.
template <typename Predicate>
bool spinUntil(Predicate done, int timeoutMs = 20'000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Hands back a copy, so the caller can keep using the project across calls that turn the event
// loop and change the store's list.
std::optional<Project> projectIn(const FirestoreService& store, const QString& id)
{
    for (const Project& p : store.projects())
        if (p.id == id)
            return p;
    return std::nullopt;
}

// One user's services as the app composes them against a server, without
// widgets.
class AppStack {
public:
    // Builds the services in the order they lean on each other: the user is signed in before the
    // identity is resolved, and both are settled before the store starts to listen. The services
    // get plain pointers into the backend and the identity, which this object owns.
    AppStack(const QUrl& server, const QString& customToken)
    {
        ServerConnection connection;
        connection.baseUrl = server;
        backend = std::make_unique<ServerBackend>(connection);
        // A refused sign-in does not stop the construction; it shows up when the parent asks for
        // "uid".
        signedIn = run(backend->auth().signInWithCustomToken(customToken)).ok();
        identity = std::make_unique<DataIdentity>(&backend->authAccess());
        run(identity->resolve(false));
        ShareService::Services s;
        s.db = &backend->database();
        s.functions = &backend->functions();
        s.auth = &backend->authAccess();
        s.identity = identity.get();
        share = std::make_unique<ShareService>(s);
        FirestoreService::Services f;
        f.db = &backend->database();
        f.auth = &backend->authAccess();
        f.identity = identity.get();
        store = std::make_unique<FirestoreService>(f);
        store->startListening();
        activity = std::make_unique<ActivityService>(ActivityService::Services{&backend->database(), nullptr, nullptr});
    }

    // The answer to one command line; "ok …" or "fail …".
    QString answer(const QStringList& words)
    {
        // A missing word reads as an empty string, so a command short of arguments does not index
        // past the list.
        const QString command = words.value(0);
        const QString arg = words.value(1);
        const auto verdict = [](bool ok, const QString& what = {}) {
            return (ok ? QStringLiteral("ok ") : QStringLiteral("fail ")) + what;
        };
        if (command == "uid")
            return verdict(signedIn, backend->auth().currentUser() ? backend->auth().currentUser()->uid : QString());
        if (command == "name") {
            run(share->parts().profile.saveDisplayName(arg));
            run(share->storeEmailForLookup());
            return verdict(true);
        }
        // The code travels as the text after "ok ", which the parent cuts off before passing it to
        // the other process.
        if (command == "code")
            return verdict(true, run(share->parts().profile.generateFriendCode()));
        if (command == "befriend")
            return verdict(run(share->parts().requests.sendFriendRequestByCode(arg)));
        if (command == "accept") {
            // The request comes in through the store's listener, so it may not be here yet.
            // Exactly one must be pending: with none or several the wait runs out, and only after
            // it succeeds is taking the first one valid.
            if (!spinUntil([&] { return store->pendingFriendRequests().size() == 1; }))
                return verdict(false, "no request");
            return verdict(run(share->parts().friendships.acceptFriendRequest(store->pendingFriendRequests().first())));
        }
        if (command == "waitFriend")
            return verdict(spinUntil([&] {
                for (const Friend& f : store->friends())
                    if (f.userId == arg)
                        return true;
                return false;
            }));
        // For "makeProject p1" this adds project p1 with tasks p1-t0 and p1-t1. It answers once
        // the store shows the project and two tasks in total, so the account must hold no other
        // tasks.
        if (command == "makeProject") {
            Project project;
            project.id = arg;
            project.name = "Garden";
            store->addProject(project);
            for (const QString& id : {arg + "-t0", arg + "-t1"}) {
                MKTask task;
                task.id = id;
                task.title = "Task " + id;
                task.projectId = arg;
                store->addTask(task, true);
            }
            return verdict(spinUntil([&] { return projectIn(*store, arg) && store->tasks().size() == 2; }));
        }
        if (command == "share") {
            const auto project = projectIn(*store, arg);
            if (!project || !run(share->parts().projects.shareProject(*project, *store)))
                return verdict(false, share->shareError().value_or("share"));
            // Listening begins once the project is shared and before the other user becomes a
            // member, so it is already running when that member completes a task. "waitActivity"
            // relies on it and so belongs in the process that ran "share".
            activity->startListening(arg);
            return verdict(run(share->parts().membership.addMemberToProject(arg, words.value(2), "Bea", std::nullopt,
                                                                            SharingPermissions::all())),
                           share->shareError().value_or(""));
        }
        if (command == "waitProject")
            return verdict(spinUntil([&] { return projectIn(*store, arg).has_value(); }));
        // Both commands look the task up among the shared project's tasks. "complete" takes it in
        // whatever state it is found, while "waitCompleted" goes on polling until it is marked
        // completed.
        if (command == "complete" || command == "waitCompleted") {
            std::optional<MKTask> task;
            const bool found = spinUntil([&] {
                for (const MKTask& t : store->sharedProjectTasks().value(arg))
                    if (t.id == words.value(2) && (command == "complete" || t.isCompleted))
                        task = t;
                return task.has_value();
            });
            // "waitCompleted" has its answer here; "complete" goes on only with a task in hand,
            // since the optional is dereferenced below.
            if (command == "waitCompleted" || !found)
                return verdict(found);
            return verdict(store->parts().completion.completeTask(*task));
        }
        // The words were split at spaces, so the text looked for in the event's message can only
        // be a single word, such as "completed".
        if (command == "waitActivity")
            return verdict(spinUntil([&] {
                for (const ActivityEvent& e : activity->events(arg))
                    if (e.displayMessage().contains(words.value(2)))
                        return true;
                return false;
            }));
        if (command == "unshare") {
            const auto project = projectIn(*store, arg);
            return verdict(project && run(share->parts().unshare.unshareProject(*project, *store)),
                           share->shareError().value_or(""));
        }
        // This also holds for a project that never arrived, so it proves a removal only after
        // "waitProject" has succeeded.
        if (command == "waitGone")
            return verdict(spinUntil([&] { return !projectIn(*store, arg); }));
        if (command == "ownTasks") {
            // Every task back in the owner's own tree, one completed.
            const bool back = spinUntil([&] {
                // The counts start from zero in each poll, as the wait may look at the list many
                // times. Both must be right in the same look: two tasks of the project, and one of
                // them completed, which shows that the other user's work outlived the unsharing.
                int mine = 0;
                int completed = 0;
                for (const MKTask& t : store->tasks())
                    if (t.projectId == arg) {
                        ++mine;
                        completed += t.isCompleted;
                    }
                return mine == 2 && completed == 1;
            });
            return verdict(back, QString::number(store->tasks().size()));
        }
        return verdict(false, "unknown command " + command);
    }

    // Members are destroyed from the last to the first, so the services go before the identity and
    // the backend they point into. Keep the backend first.
    std::unique_ptr<ServerBackend> backend;
    bool signedIn = false;
    std::unique_ptr<DataIdentity> identity;
    std::unique_ptr<ShareService> share;
    std::unique_ptr<FirestoreService> store;
    std::unique_ptr<ActivityService> activity;
};

// One app process, as the parent test drives it.
class StackProcess {
public:
    StackProcess(const QString& folder, const QUrl& server, const QString& customToken)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Each variable gets a subfolder named after itself, for example XDG_DATA_HOME becomes
        // <folder>/xdg_data_home, so two stacks with different folders share no files.
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
            env.insert(name, folder + "/" + QString::fromLatin1(name).toLower());
        env.insert("MK_STACK_SERVER", server.toString());
        env.insert("MK_STACK_TOKEN", customToken);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        // The child test is disabled by name, so it needs the flag as well as the filter. Starting
        // does not wait: the first command is buffered until the child reads it.
        m_process.start(QCoreApplication::applicationFilePath(),
                        {"--gtest_also_run_disabled_tests", "--gtest_filter=AppStackChild.DISABLED_AnswersCommands"});
    }
    // Closing the child's input ends its read loop, so it normally leaves by itself and tears its
    // stack down. It is killed only after ten seconds, and the last wait collects it.
    ~StackProcess()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10'000))
            m_process.kill();
        m_process.waitForFinished(5'000);
    }

    // Sends one command and waits for its one answer. The default limit is longer than the child's
    // 20 seconds for a condition, so a wait that fails there is reported by the child's own "fail"
    // rather than by a timeout here.
    QString ask(const QString& command, int timeoutMs = 60'000)
    {
        m_process.write((command + "\n").toUtf8());
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                // Test framework output shares this channel, so lines without the mark are
                // dropped. "@@ ok userA" comes back as "ok userA".
                if (line.startsWith("@@ ")) {
                    if (qEnvironmentVariableIsSet("MK_STACK_TRACE"))
                        std::cerr << command.toStdString() << " -> " << line.mid(3).toStdString() << std::endl;
                    return line.mid(3);
                }
            }
            if (m_process.state() == QProcess::NotRunning)
                return "fail exited: " + QString::fromUtf8(m_process.readAllStandardError().right(2000));
            // Waiting in short slices lets the loop notice the deadline or a child that has
            // exited.
            m_process.waitForReadyRead(100);
        }
        return "fail no answer to " + command;
    }

private:
    QProcess m_process;
};

// Both apps on one server, or each on a process of its own on one database
// (no folder shared: the second has none), as behind a load balancer.
class TwoAppsEndToEndTest : public ServerFixture, public ::testing::WithParamInterface<int> {};

} // namespace

// Runs only as a child of the test below.
TEST(AppStackChild, DISABLED_AnswersCommands)
{
    const QString server = qEnvironmentVariable("MK_STACK_SERVER");
    if (server.isEmpty())
        GTEST_SKIP() << "run by TwoAppsEndToEndTest";
    AppStack stack(QUrl(server), qEnvironmentVariable("MK_STACK_TOKEN"));
    std::string line;
    // No events are processed while this blocks for input. Updates that arrive between commands
    // are taken in when the next command turns the event loop, which is why the parent asks with
    // waiting commands.
    while (std::getline(std::cin, line)) {
        const QString answer = stack.answer(QString::fromStdString(line).split(' ', Qt::SkipEmptyParts));
        // The flush matters: output to a pipe is buffered, and the parent would wait for an answer
        // still held here.
        std::cout << "@@ " << answer.toStdString() << std::endl;
    }
}

#define EXPECT_OK(answer) EXPECT_TRUE((answer).startsWith("ok")) << (answer).toStdString()
// Keeps the answer in a variable so the command is sent just once, even when the failure message
// prints it.
#define ASSERT_OK(answer)                                                                                              \
    do {                                                                                                               \
        const QString said = (answer);                                                                                 \
        ASSERT_TRUE(said.startsWith("ok")) << #answer << ": " << said.toStdString();                                   \
    } while (false)

TEST_P(TwoAppsEndToEndTest, FriendsShareAProjectAndSeeEachOthersWorkLive)
{
    const int processes = GetParam();
    QString database;
    QString why;
    if (auto* cluster = cloud::testkit::PostgresCluster::shared(&why))
        database = cluster->createDatabase(&why);
    // Two server processes need a common database, so that case is skipped without one; the single
    // process runs either way.
    if (processes > 1 && database.isEmpty())
        GTEST_SKIP() << "no PostgreSQL: " << why.toStdString();
    // The first process takes the fixture's key into the database.
    startServer(database);
    server::testkit::ServerProcess second(QStringLiteral(MK_SERVER_PROGRAM));
    if (processes > 1) {
        ASSERT_TRUE(second.start({"--database", database})) << second.output().toStdString();
    }
    QTemporaryDir folders;
    ASSERT_TRUE(folders.isValid());
    const auto tokenFor = [&](const QString& uid) {
        return *m_mint->createCustomToken(uid, {{"email", uid.toLower() + "@example.com"}});
    };
    // Declared after the folders and the second server, so both children have ended before those
    // are destroyed.
    StackProcess a(folders.filePath("a"), m_server->baseUrl(), tokenFor("userA"));
    StackProcess b(folders.filePath("b"), processes > 1 ? second.baseUrl() : m_server->baseUrl(), tokenFor("userB"));
    ASSERT_EQ(a.ask("uid"), "ok userA");
    ASSERT_EQ(b.ask("uid"), "ok userB");
    ASSERT_OK(a.ask("name Ada"));
    ASSERT_OK(b.ask("name Bea"));

    const QString code = b.ask("code");
    ASSERT_OK(code);
    ASSERT_OK(a.ask("befriend " + code.mid(3)));
    ASSERT_OK(b.ask("accept"));
    ASSERT_OK(a.ask("waitFriend userB"));

    ASSERT_OK(a.ask("makeProject p1"));
    ASSERT_OK(a.ask("share p1 userB"));
    ASSERT_OK(b.ask("waitProject p1"));
    // Only p1-t0 is completed and p1-t1 stays open, which gives the two tasks with one completed
    // that "ownTasks" expects at the end.
    ASSERT_OK(b.ask("complete p1 p1-t0"));
    EXPECT_OK(a.ask("waitCompleted p1 p1-t0"));
    EXPECT_OK(a.ask("waitActivity p1 completed"));

    ASSERT_OK(a.ask("unshare p1"));
    EXPECT_OK(b.ask("waitGone p1"));
    EXPECT_OK(a.ask("ownTasks p1"));
}

INSTANTIATE_TEST_SUITE_P(Servers, TwoAppsEndToEndTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return param.param == 1 ? std::string("OneProcess") : std::string("AProcessEach");
                         });
