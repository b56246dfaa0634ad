/*
 * Runs the server program as a process of its own and judges it from outside: by exit status,
 * error output and log files, by its answers over WebSocket and HTTP, and by what listeners are
 * sent. Most tests start it through the fixture and talk to it with wire clients, where call()
 * waits for the answer and send() does not, and deliveries are gathered under the target number
 * given in "listen". The configuration tests start the program directly, since there it is
 * expected to exit. A restart needs stop() first, as both runs use the same database and key
 * folder.
 */
#include "ServerFixture.h"

#include "testkit/cloud/postgres/PostgresCluster.h"

#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTest>
#include <QtEndian>
#include <atomic>
#include <cstring>
#include <set>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using mk::server::test::ServerFixture;
using json = nlohmann::json;

namespace {

class ServerProcessTest : public ServerFixture {};

// Gives the code as text, so that a failed comparison shows what came instead. No answer and an
// answer without an error are both "none", and an error without a code is "-1": a call that
// wrongly succeeds compares "none" with "6".
std::string errorCode(const std::optional<json>& answer)
{
    if (!answer || !answer->contains("error"))
        return "none";
    return std::to_string((*answer)["error"].value("code", -1));
}

constexpr int permissionDenied = 6; // ErrorCode::permissionDenied

// A stand-in for PostgreSQL on a Unix socket in `dir` that answers every
// connection's start-up message with a refusal in the server's own words.
class RefusingDatabase {
public:
    RefusingDatabase(const QString& dir, const QByteArray& message)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // libpq takes a host that begins with a slash as a folder and looks there for a socket
        // named after the port. With this name for the default port, a connection string needs
        // only host=<dir>.
        const QByteArray path = QFile::encodeName(dir + QStringLiteral("/.s.PGSQL.5432"));
        // At most 100 bytes are copied, fewer than sun_path's 108 on Linux, so the zeros the
        // address was initialised with end the name.
        std::memcpy(address.sun_path, path.constData(), size_t(std::min<qsizetype>(path.size(), 100)));
        // The socket listens before the thread starts, so a client may connect as soon as the
        // constructor returns and waits in the backlog. A failure is kept for listening() to
        // report.
        m_listening = ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                      ::listen(m_fd, 4) == 0;
        // The message is captured by value because the thread outlives the constructor's argument.
        m_thread = std::thread([this, message] {
            // 'E', its length, then fields: severity, code, message.
            QByteArray fields = QByteArray("SFATAL") + '\0' + "VFATAL" + '\0' + "C28000" + '\0' + 'M' + message + '\0' +
                                '\0';
            QByteArray error("E");
            // In PostgreSQL's protocol the length is big-endian and counts its own four bytes but
            // not the leading 'E': 60 bytes of fields give 64.
            const quint32 length = qToBigEndian(quint32(fields.size() + 4));
            error += QByteArray(reinterpret_cast<const char*>(&length), 4) + fields;
            while (!m_stop) {
                pollfd ready{m_fd, POLLIN, 0};
                // Waiting at most 50 ms at a time lets the loop see m_stop when nobody connects; a
                // blocking accept() would leave the destructor stuck in join().
                if (::poll(&ready, 1, 50) <= 0)
                    continue;
                const int client = ::accept(m_fd, nullptr, nullptr);
                if (client < 0)
                    continue;
                char startup[1024];
                // The start-up message is taken in but not looked at, since the refusal is the
                // same for every client.
                [[maybe_unused]] const auto got = ::recv(client, startup, sizeof startup, 0);
                // MSG_NOSIGNAL turns a client that has already gone into an error return; without
                // it, SIGPIPE could end the whole test program.
                [[maybe_unused]] const auto sent = ::send(client, error.constData(), size_t(error.size()),
                                                          MSG_NOSIGNAL);
                ::close(client);
            }
        });
    }
    ~RefusingDatabase()
    {
        // The order matters: the flag ends the loop, join() waits for it, and only then is the
        // descriptor closed, so the thread never polls a closed or reused number.
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    bool listening() const { return m_listening; }

private:
    int m_fd = -1;
    bool m_listening = false;
    // Written by the test's thread and read by the worker, hence atomic.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

TEST_F(ServerProcessTest, RefusesABadConfigurationWithAClearMessage)
{
    QProcess p;
    p.start(MK_SERVER_PROGRAM, {"--listen", "0.0.0.0:0", "--database", sqliteDatabase(), "--key-folder", keyFolder()});
    ASSERT_TRUE(p.waitForFinished(20'000));
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_TRUE(p.readAllStandardError().contains("refusing plain HTTP on 0.0.0.0"));
}

// A mistake in the database settings stops the server with the status of a
// bad flag (its service is not started again every few seconds) and a
// sentence naming the mistake; a database that is not there (yet) is a
// failure that starting again may mend.
TEST_F(ServerProcessTest, AMistakeInTheDatabaseSettingsIsNamedAndNotRetried)
{
    QString why;
    mk::cloud::testkit::PostgresCluster* cluster = mk::cloud::testkit::PostgresCluster::shared(&why);
    if (!cluster)
        GTEST_SKIP() << "no PostgreSQL: " << why.toStdString();
    const QString database = cluster->createDatabase(&why);
    ASSERT_FALSE(database.isEmpty()) << why.toStdString();
    const QString host = cluster->socketDir();
    // A database that knows the role but not as this system user.
    QTemporaryDir refusing;
    RefusingDatabase peer(refusing.path(), R"(Peer authentication failed for user "someone")");
    ASSERT_TRUE(peer.listening());
    // Status 2 stands for a mistake in the settings, 1 for a failure that may pass. The text is a
    // part of the error output, not the whole of it.
    struct Case {
        QString database;
        int status;
        const char* said;
    };
    for (const Case& c :
         {Case{QStringLiteral("host=%1 user=nobody_here dbname=postgres").arg(host), 2,
               "the database role \"nobody_here\" does not exist"},
          Case{QStringLiteral("host=%1 user=marrowick dbname=no_such_db").arg(host), 2,
               "the database \"no_such_db\" does not exist"},
          Case{QStringLiteral("host=%1 colour=blue").arg(host), 2, "connection string is not valid"},
          Case{QStringLiteral("host=%1 user=someone dbname=marrowick").arg(refusing.path()), 2,
               "does not let this system user connect as the role \"someone\""},
          Case{QStringLiteral("host=%1/nowhere user=marrowick dbname=postgres").arg(host), 1, "cannot"}}) {
        SCOPED_TRACE(c.database.toStdString());
        QProcess p;
        p.start(MK_SERVER_PROGRAM, {"--listen", "127.0.0.1:0", "--database", c.database, "--key-folder", keyFolder()});
        ASSERT_TRUE(p.waitForFinished(30'000));
        EXPECT_EQ(p.exitCode(), c.status);
        const QByteArray said = p.readAllStandardError();
        EXPECT_TRUE(said.contains(c.said)) << said.toStdString();
    }
}

TEST_F(ServerProcessTest, ServesTheDatabaseUnderTheRulesAndKeepsItAcrossASigterm)
{
    startServer();
    auto alice = connectAs("alice");
    auto bob = connectAs("bob");

    // Alice listens to her tasks, then writes two in one batch.
    const auto listening = alice->call(
        {{"op", "listen"}, {"target", 1}, {"query", {{"collection", "mk_users/alice/tasks"}}}});
    ASSERT_TRUE(listening && listening->value("ok", false)) << listening->dump();
    const auto written = alice->call(
        {{"op", "commit"},
         {"writes", json::array({setWrite("mk_users/alice/tasks/t1", {{"title", "Milk"}}),
                                 setWrite("mk_users/alice/tasks/t2", {{"n", {{"i", 2}}}})})}});
    ASSERT_TRUE(written && written->value("ok", false)) << written->dump();
    // The delivery of the write arrived before its answer, and carries both
    // as changes only: the first delivery carried the list.
    const auto deliveries = alice->deliveries(1);
    // The first delivery answers "listen" with the still empty list, the second comes from the
    // batch. Two writes in one commit make one delivery, not two.
    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_EQ(deliveries[0]["snapshot"]["docs"].size(), 0u);
    EXPECT_FALSE(deliveries[1]["snapshot"].contains("docs"));
    // "count" is the size of the whole list after the change, while "changes" holds just what is
    // new; here both are 2 because the list began empty.
    EXPECT_EQ(deliveries[1]["snapshot"]["count"], 2);
    EXPECT_EQ(deliveries[1]["snapshot"]["changes"].size(), 2u);

    // Bob gets nowhere in Alice's tree: not by reading, querying, listening or writing.
    EXPECT_EQ(errorCode(bob->call({{"op", "get"}, {"path", "mk_users/alice/tasks/t1"}})),
              std::to_string(permissionDenied));
    EXPECT_EQ(errorCode(bob->call({{"op", "query"}, {"query", {{"collection", "mk_users/alice/tasks"}}}})),
              std::to_string(permissionDenied));
    EXPECT_EQ(
        errorCode(bob->call({{"op", "commit"}, {"writes", json::array({setWrite("mk_users/alice/tasks/t1", {})})}})),
        std::to_string(permissionDenied));
    // A client that never signed in is refused too.
    mk::server::testkit::WireClient anonymous;
    ASSERT_TRUE(anonymous.open(m_server->webSocketUrl()));
    // Someone who is not signed in gets the same code as a signed-in user without the right.
    EXPECT_EQ(errorCode(anonymous.call({{"op", "get"}, {"path", "mk_users/alice/tasks/t1"}})),
              std::to_string(permissionDenied));
    // A forged token signs nobody in.
    const auto forged = anonymous.call({{"op", "auth"}, {"idToken", "e30.e30.AAAA"}});
    // The bad token must be answered with an error, not met with silence.
    ASSERT_TRUE(forged);
    EXPECT_TRUE(forged->contains("error"));

    EXPECT_EQ(m_server->stop(), 0) << m_server->output().toStdString();
    // Alice's socket was open during the shutdown, and the server's end must reach her as a closed
    // connection.
    EXPECT_TRUE(alice->waitClosed());
    // It said so in its diagnostics log.
    // Its operators read it (group-readable, never others'), and it shows
    // where the server listens: its own address is no user's secret.
    QString logged;
    QDirIterator logs(m_server->stateFolder(), {"*.log"}, QDir::Files, QDirIterator::Subdirectories);
    while (logs.hasNext()) {
        QFile f(logs.next());
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(f.fileName()).constData(), &st), 0);
        // The mask drops the file type and keeps the permission bits with setuid, setgid and
        // sticky, so 0640 is compared exactly. Were there no log file at all, this loop would
        // check nothing, but the search for the stop message below would fail.
        EXPECT_EQ(st.st_mode & 07777, 0640u) << f.fileName().toStdString();
        if (f.open(QIODevice::ReadOnly))
            logged += QString::fromUtf8(f.readAll());
    }
    EXPECT_TRUE(logged.contains("stopping on a signal")) << logged.toStdString();
    // And in the journal, where the service manager shows it.
    for (const char* line : {"mk.server: stopping on a signal", "mk.server: stopped"})
        EXPECT_TRUE(m_server->output().contains(QLatin1String(line))) << m_server->output().toStdString();
    // The port is matched as a pattern because it is not known beforehand.
    EXPECT_TRUE(logged.contains(QRegularExpression(QStringLiteral("listening on https?://127\\.0\\.0\\.1:\\d+"))))
        << logged.toStdString();
    // Single connections are debug lines, off unless an operator asks.
    EXPECT_FALSE(logged.contains("client connected")) << logged.toStdString();

    startServer();
    auto again = connectAs("alice");
    const auto read = again->call({{"op", "get"}, {"path", "mk_users/alice/tasks/t1"}});
    ASSERT_TRUE(read && read->value("ok", false)) << read->dump();
    EXPECT_EQ((*read)["doc"]["data"], (json{{"title", "Milk"}}));
}

TEST_F(ServerProcessTest, TransactionsLearnOfConflictsAndRunAgain)
{
    startServer();
    auto alice = connectAs("alice");
    ASSERT_TRUE(alice->call(
        {{"op", "commit"}, {"writes", json::array({setWrite("mk_users/alice/c/n", {{"n", {{"i", 1}}}})})}}));
    const auto read = alice->call({{"op", "get"}, {"path", "mk_users/alice/c/n"}});
    ASSERT_TRUE(read && read->value("ok", false));
    // The version identifies the state that was read; the commit below hands it back as the
    // condition for its write.
    const qint64 version = (*read)["doc"]["version"].get<qint64>();
    // Someone else writes between the read and the commit.
    ASSERT_TRUE(alice->call(
        {{"op", "commit"}, {"writes", json::array({setWrite("mk_users/alice/c/n", {{"n", {{"i", 5}}}})})}}));
    // "reads" lists what the write was based on. The document has since gone from 1 to 5, so its
    // version no longer matches and the 2 must not be stored.
    const auto stale = alice->call({{"op", "commit"},
                                    {"writes", json::array({setWrite("mk_users/alice/c/n", {{"n", {{"i", 2}}}})})},
                                    {"reads", json::array({{{"path", "mk_users/alice/c/n"}, {"version", version}}})}});
    ASSERT_TRUE(stale);
    EXPECT_TRUE(stale->value("conflict", false)) << stale->dump();
    const auto current = alice->call({{"op", "get"}, {"path", "mk_users/alice/c/n"}});
    // Still 5: a conflict leaves the document as the other writer left it.
    EXPECT_EQ((*current)["doc"]["data"]["n"], (json{{"i", 5}}));
}

TEST_F(ServerProcessTest, MalformedAndOversizedMessagesAreRefusedWithoutHarmingOthers)
{
    startServer();
    auto bystander = connectAs("carol");

    struct Bad {
        const char* name;
        QString text;
    };
    // Each of these gets an error and leaves the connection open. Numbers travel tagged, as {"i":
    // 1}, so the bare 1 is malformed; the nested one is well-formed JSON whose 200 arrays go too
    // deep.
    const Bad answered[] = {
        {"not JSON", "{{{"},
        {"no op", R"({"id": 1})"},
        {"unknown op", R"({"id": 2, "op": "drop-table"})"},
        {"path with dot-dot", R"({"id": 3, "op": "get", "path": "mk_users/../x"})"},
        {"bare number value",
         R"({"id": 4, "op": "commit", "writes": [{"kind": "set", "path": "a/b", "data": {"n": 1}}]})"},
        {"deep nesting",
         QString(R"({"id": 5, "op": "commit", "writes": [{"kind": "set", "path": "a/b", "data": {"x": )") +
             QString("[").repeated(200) + QString("]").repeated(200) + "}}]}"},
        {"string id", R"({"id": "x", "op": "get", "path": "a/b"})"},
    };
    auto attacker = connectAs("mallory");
    for (const Bad& bad : answered) {
        // The count taken before sending makes the wait end on a new message; otherwise back()
        // could still be the error for the previous entry.
        const size_t before = attacker->received().size();
        attacker->sendRaw(bad.text);
        ASSERT_TRUE(QTest::qWaitFor([&] { return attacker->received().size() > before; }, 10'000)) << bad.name;
        EXPECT_TRUE(attacker->received().back().contains("error")) << bad.name;
    }
    EXPECT_TRUE(attacker->isOpen());

    // Binary frames and messages over the limit end the connection.
    attacker->sendBinary("\x00\x01");
    EXPECT_TRUE(attacker->waitClosed());
    auto big = connectAs("mallory");
    // 5 MiB of text is not JSON either, but unlike "{{{" it is over the size limit and costs the
    // sender its connection.
    big->sendRaw(QString(5 * 1024 * 1024, QLatin1Char('x')));
    EXPECT_TRUE(big->waitClosed());

    // Carol has been connected since before the bad messages, so her commit shows that the server
    // neither restarted nor dropped her.
    const auto fine = bystander->call(
        {{"op", "commit"}, {"writes", json::array({setWrite("mk_users/carol/t/1", {})})}});
    ASSERT_TRUE(fine);
    EXPECT_TRUE(fine->value("ok", false)) << fine->dump();
}

TEST_F(ServerProcessTest, FunctionsAnswerSignedInCallersOnly)
{
    startServer();
    auto alice = connectAs("alice");
    ASSERT_TRUE(alice->call({{"op", "commit"}, {"writes", json::array({setWrite("mk_users/alice/tasks/t1", {})})}}));

    const auto [anonymousStatus, anonymous] = post("/v1/functions/deleteCurrentUserAccount",
                                                   {{"data", json::object()}});
    EXPECT_EQ(anonymousStatus, 401) << anonymous.dump();

    const QByteArray token = signIn("alice").toUtf8();
    // With a valid token the unknown name gives 404, which sets it apart from the 401 for a caller
    // without one.
    const auto [unknownStatus, unknown] = post("/v1/functions/noSuchFunction", {{"data", json::object()}}, token);
    EXPECT_EQ(unknownStatus, 404) << unknown.dump();

    const auto [status, answer] = post("/v1/functions/deleteCurrentUserAccount", {{"data", json::object()}}, token);
    EXPECT_EQ(status, 200) << answer.dump();
    const auto gone = alice->call({{"op", "get"}, {"path", "mk_users/alice/tasks/t1"}});
    ASSERT_TRUE(gone && gone->value("ok", false));
    // A missing document is no error: the answer is ok and its "doc" simply has no "data".
    EXPECT_FALSE((*gone)["doc"].contains("data"));
}

TEST_F(ServerProcessTest, SpeaksTlsWithTheConfiguredCertificate)
{
    const QString cert = m_dir.filePath("cert.pem");
    const QString key = m_dir.filePath("key.pem");
    QProcess openssl;
    // A self-signed certificate for two days with an unencrypted key, so the server needs no
    // passphrase. The address must be in subjectAltName because the client connects by IP and
    // checks the certificate against it.
    openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                              "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                              "subjectAltName=IP:127.0.0.1"});
    ASSERT_TRUE(openssl.waitForFinished(30'000) && openssl.exitCode() == 0)
        << openssl.readAllStandardError().toStdString();

    // The process is set up by hand instead of with startServer(), to pass the certificate flags.
    m_server = std::make_unique<mk::server::testkit::ServerProcess>(QStringLiteral(MK_SERVER_PROGRAM));
    ASSERT_TRUE(m_server->start(
        {"--database", sqliteDatabase(), "--key-folder", keyFolder(), "--certificate", cert, "--private-key", key}))
        << m_server->output().toStdString();
    ASSERT_EQ(m_server->baseUrl().scheme(), "https");

    QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    // This replaces the list of authorities, so the client trusts this one certificate, which
    // signed itself, and none of the system's.
    trusting.setCaCertificates(QSslCertificate::fromPath(cert));
    mk::server::testkit::WireClient client;
    // The settings have to be in place before open(), as the handshake uses those the socket has
    // when it connects.
    client.socket().setSslConfiguration(trusting);
    ASSERT_TRUE(client.open(m_server->webSocketUrl()));
    const auto answer = client.call({{"op", "get"}, {"path", "mk_users/alice/tasks/t1"}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(errorCode(answer), std::to_string(permissionDenied)); // spoken over TLS, refused by the rules

    // Plain text on the TLS port gets no WebSocket.
    QUrl plain = m_server->webSocketUrl();
    // Host and port stay the same; only the encryption is left out, so a refusal cannot come from
    // a wrong address.
    plain.setScheme("ws");
    mk::server::testkit::WireClient cleartext;
    EXPECT_FALSE(cleartext.open(plain, 3000));
}

TEST_F(ServerProcessTest, AReconnectStormLosesNoListenerDelivery)
{
    startServer();
    auto listener = connectAs("alice");
    // The storm's clients listen under target 1 on their own connections; this listener's number
    // belongs to its own connection alone.
    ASSERT_TRUE(listener->call({{"op", "listen"}, {"target", 3}, {"query", {{"collection", "mk_users/alice/tasks"}}}}));
    auto writer = connectAs("alice");
    // Clients come and go by the dozen, listening and dropping mid-way,
    // while the writer writes.
    for (int round = 0; round < 20; ++round) {
        std::vector<std::unique_ptr<mk::server::testkit::WireClient>> storm;
        for (int i = 0; i < 10; ++i) {
            storm.push_back(std::make_unique<mk::server::testkit::WireClient>());
            ASSERT_TRUE(storm.back()->open(m_server->webSocketUrl()));
            // send() does not wait for an answer, so requests may still be under way when the
            // writer commits and the sockets are cut.
            storm.back()->send({{"op", "listen"}, {"target", 1}, {"query", {{"collection", "mk_users/alice/tasks"}}}});
        }
        const auto ok = writer->call(
            {{"op", "commit"}, {"writes", json::array({setWrite("mk_users/alice/tasks/t", {{"n", {{"i", round}}}})})}});
        ASSERT_TRUE(ok && ok->value("ok", false));
        // abort() drops the connection at once, without a WebSocket closing handshake, as a lost
        // network would.
        for (auto& c : storm)
            c->socket().abort();
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The value 19 is from the last of the 20 rounds; once it is here, the order of the
            // whole run can be checked.
            for (const json& d : listener->deliveries(3))
                for (const json& c : d["snapshot"].value("changes", json::array()))
                    if (c["doc"]["data"]["n"] == json{{"i", 19}})
                        return true;
            return false;
        },
        10'000));
    qint64 previous = -1;
    for (const json& d : listener->deliveries(3))
        for (const json& c : d["snapshot"].value("changes", json::array())) {
            const qint64 n = c["doc"]["data"]["n"]["i"].get<qint64>();
            // Strictly greater, so a round delivered twice fails as well as an older value after a
            // newer one. Starting from -1 lets round 0 pass.
            EXPECT_GT(n, previous);
            previous = n;
        }
}

TEST_F(ServerProcessTest, CommitsArrivingTogetherAreEachAnsweredOnTheirOwn)
{
    startServer();
    auto listener = connectAs("alice");
    ASSERT_TRUE(listener->call({{"op", "listen"}, {"target", 1}, {"query", {{"collection", "mk_users/alice/tasks"}}}}));
    auto bob = connectAs("bob");
    std::vector<std::unique_ptr<mk::server::testkit::WireClient>> writers;
    for (int i = 0; i < 10; ++i)
        writers.push_back(connectAs("alice"));

    // Sent at once, without waiting: the server may take them in one group,
    // yet each is judged and answered as if alone.
    std::vector<qint64> sent;
    // send() returns the request's number, kept here so that each answer can be asked for by it
    // later, in whatever order the answers arrive.
    for (int i = 0; i < 10; ++i)
        sent.push_back(writers[size_t(i)]->send(
            {{"op", "commit"},
             {"writes",
              json::array({setWrite(QStringLiteral("mk_users/alice/tasks/t%1").arg(i), {{"n", {{"i", i}}}})})}}));
    // Bob's forbidden write goes out in the same burst, so a group may hold a commit that must
    // fail next to ones that must not.
    const qint64 refused = bob->send(
        {{"op", "commit"}, {"writes", json::array({setWrite("mk_users/alice/tasks/bob", {})})}});
    for (int i = 0; i < 10; ++i) {
        const auto answer = writers[size_t(i)]->answer(sent[size_t(i)]);
        ASSERT_TRUE(answer && answer->value("ok", false)) << (answer ? answer->dump() : "no answer");
    }
    EXPECT_EQ(errorCode(bob->answer(refused)), std::to_string(permissionDenied));

    // The count in the newest delivery is that of the whole list, so it reaches 10 however the
    // commits were grouped.
    const auto holdsAll = [&] {
        const auto d = listener->deliveries(1);
        return !d.empty() && d.back()["snapshot"].value("count", 0) == 10;
    };
    ASSERT_TRUE(QTest::qWaitFor(holdsAll, 10'000));
    std::set<std::string> added;
    // Paths are gathered over all deliveries, since the ten may come as one delivery of ten or as
    // ten of one. The set makes a path that is delivered twice count once.
    for (const json& d : listener->deliveries(1))
        for (const json& c : d["snapshot"].value("changes", json::array()))
            added.insert(c["doc"]["path"].get<std::string>());
    EXPECT_EQ(added.size(), 10u);
    EXPECT_FALSE(added.contains("mk_users/alice/tasks/bob"));
}
