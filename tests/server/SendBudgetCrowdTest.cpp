// A crowd of signed-in readers that ask at once for large answers and never
// read them: what the server holds of those answers, wherever they wait,
// stays within the one send budget, however the crowd is made up; and while
// the crowd fills it, a client that reads still gets its answers.
//
// What the server held is the budget's own high-water mark, so a moment
// over the mark is seen however briefly it lasts; and every wait is for a
// state (the budget full, a session's requests taken), never for a while:
// on a slow machine the tests take longer, they do not decide otherwise.
// How fast the answers come is the benchmarks' to say (bench_server).
#include "SessionFixture.h"
#include "TextFrame.h"

#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <functional>

using json = nlohmann::json;

namespace {

using mk::server::test::textFrame;

class SendBudgetCrowdTest : public mk::server::test::SessionFixture {
protected:
    // The text frame a hand-opened reader signs in with as `uid`; empty
    // when no token could be had.
    QByteArray authFrameFor(const QString& uid)
    {
        const auto grant = m_auth->exchangeCustomToken(*m_auth->createCustomToken(uid));
        if (!grant.ok())
            return {};
        return textFrame(QByteArray::fromStdString(
            json{{"op", "auth"}, {"id", 0}, {"idToken", grant->idToken.toStdString()}}.dump()));
    }

    // Once nothing is being encoded, after every turn the engine had under
    // way when asked (the writer's get is handled after it), and nothing
    // again after that: every answer made so far is made and its size
    // known, not a guess that falls once it is. False when a step hangs.
    bool answersSettle(mk::server::testkit::WireClient& writer)
    {
        const auto encoded = [&] {
            return QTest::qWaitFor([&] { return m_encoders->activeThreadCount() == 0; }, 60'000);
        };
        if (!encoded())
            return false;
        const auto read = writer.call({{"op", "get"}, {"path", "mk_users/alice/small/d"}}, 60'000);
        return read && read->value("ok", false) && encoded();
    }

    // Where the sessions' answers are encoded, so a test can tell when none
    // is.
    void SetUp() override
    {
        SessionFixture::SetUp();
        m_limits.encoders = m_encoders;
    }
    std::shared_ptr<QThreadPool> m_encoders = std::make_shared<QThreadPool>();

    // The sessions the server made for the connections `open` made.
    std::set<mk::server::DocdbSession*> sessionsOf(const std::function<void()>& open, int count)
    {
        // None may be closing: a new session could take the place in
        // memory of one that went.
        const auto before = m_sessions;
        open();
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_sessions.size() == before.size() + size_t(count); }, 60'000))
            << "not every connection had its session";
        std::set<mk::server::DocdbSession*> made;
        std::set_difference(m_sessions.begin(), m_sessions.end(), before.begin(), before.end(),
                            std::inserter(made, made.end()));
        return made;
    }

    // Once each of `readers` (whose sessions are `sessions`) has its
    // sign-in answered and its session has had the turn its ask was taken
    // in: answered, or held back for room. The budget is full and nobody in
    // the crowd reads, so what is not made by then waits until the crowd is
    // let go.
    bool askedOfAll(const std::vector<std::unique_ptr<QTcpSocket>>& readers,
                    const std::set<mk::server::DocdbSession*>& sessions)
    {
        return QTest::qWaitFor(
            [&] {
                return std::all_of(readers.begin(), readers.end(),
                                   [](const auto& reader) { return reader->bytesAvailable() > 0; }) &&
                       std::all_of(sessions.begin(), sessions.end(), [&](mk::server::DocdbSession* session) {
                           return !m_sessions.contains(session) || session->requestsWaitingForEngine() <= 1;
                       });
            },
            60'000);
    }
};

struct Crowd {
    const char* name;
    int readers;
    int asks;
    int textBytes;
    // Each reader asks once the one before it had an answer made, rather
    // than all at once.
    bool oneAfterAnother;
    // While the crowd fills the budget, a signed-in client asks for a small
    // document and a slow reader reads its own large answers steadily; the
    // crowd never reads at all.
    bool whileOthersRead;
};

// Long enough that only a server that stopped answering misses it: a
// verdict on a hang, never on speed.
constexpr int kHangMs = 60'000;

// Lets every reader read at last and waits until each has taken at least
// `due` bytes.
bool eachReadsAtLeast(std::vector<std::unique_ptr<QTcpSocket>>& readers, qint64 due)
{
    for (auto& reader : readers)
        reader->setReadBufferSize(0);
    std::vector<qint64> read(readers.size(), 0);
    return QTest::qWaitFor(
        [&] {
            bool all = true;
            for (size_t r = 0; r < readers.size(); ++r) {
                read[r] += readers[r]->readAll().size();
                all = all && read[r] >= due;
            }
            return all;
        },
        kHangMs);
}

// A WebSocket opened by hand, so it reads only as fast as the test lets it.
std::unique_ptr<QTcpSocket> openReader(quint16 port)
{
    auto reader = std::make_unique<QTcpSocket>();
    // A small window, so what it does not read waits in the server.
    reader->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4 * 1024);
    reader->setReadBufferSize(4 * 1024);
    reader->connectToHost(QHostAddress::LocalHost, port);
    if (!reader->waitForConnected(kHangMs))
        return nullptr;
    reader->write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    if (!QTest::qWaitFor([&] { return reader->peek(12).startsWith("HTTP/1.1 101"); }, kHangMs))
        return nullptr;
    const QByteArray head = reader->read(reader->peek(4096).indexOf("\r\n\r\n") + 4);
    if (!head.endsWith("\r\n\r\n"))
        return nullptr;
    return reader;
}

TEST_F(SendBudgetCrowdTest, AnswersNobodyReadsStayWithinTheBudgetPlusOneAnswer)
{
    constexpr qint64 kLimit = 2 * 1024 * 1024;
    const Crowd crowds[] = {
        {"many readers, mid-sized answers", 40, 4, 100 * 1024, false, false},
        {"more readers, small answers", 160, 2, 20 * 1024, false, false},
        {"few readers, large answers", 8, 20, 400 * 1024, false, false},
        {"readers joining one after another", 40, 4, 100 * 1024, true, false},
        {"many readers, mid-sized answers, while others read", 40, 4, 100 * 1024, false, true},
        {"few readers, large answers, while others read", 8, 4, 400 * 1024, false, true},
        {"readers joining one after another while others read", 40, 4, 100 * 1024, true, true},
    };
    // A client that reads gets its answer once the crowd, which takes none
    // of its backlog for this long while the budget is full, is let go. Long
    // beside the slow reader's pace, so a test thread kept off its core for
    // a while does not look like a reader that stopped.
    constexpr int kStuckMs = 2'000;
    // The slow reader's pace.
    constexpr qint64 kSlowBytesPerSecond = 400 * 1024;
    m_limits.maxPendingBytes = 256 * 1024 * 1024;
    m_limits.backlogGraceMs = 60'000;
    auto writer = connectAs("alice");
    const auto small = writer->call(
        {{"op", "commit"},
         {"writes", json::array({{{"kind", "set"}, {"path", "mk_users/alice/small/d"}, {"data", {{"text", "x"}}}}})}});
    ASSERT_TRUE(small && small->value("ok", false)) << (small ? small->dump() : "no answer");
    const QByteArray auth = authFrameFor(QStringLiteral("alice"));
    ASSERT_FALSE(auth.isEmpty());
    for (const Crowd& crowd : crowds) {
        SCOPED_TRACE(crowd.name);
        auto budget = std::make_shared<mk::server::DocdbSession::SendBudget>();
        budget->limit = kLimit;
        m_limits.sendBudget = budget;
        // Where nobody else reads, the crowd is given all the time it could
        // want: what it holds is what is measured.
        m_limits.stuckWhileFullMs = crowd.whileOthersRead ? kStuckMs : 60'000;
        // As in the server, and with little room in the kernel: what the
        // crowd does not read waits where the budget counts it.
        m_sessionsSeeTheirSockets = crowd.whileOthersRead;
        m_limits.kernelSendBytes = 8 * 1024;
        const std::string path = "mk_users/alice/big/" + std::to_string(crowd.textBytes);
        const auto written = writer->call(
            {{"op", "commit"},
             {"writes", json::array({{{"kind", "set"},
                                      {"path", path},
                                      {"data", {{"text", std::string(size_t(crowd.textBytes), 'x')}}}}})}});
        ASSERT_TRUE(written && written->value("ok", false));
        QByteArray asks = auth;
        for (int i = 1; i <= crowd.asks; ++i)
            asks += textFrame(QByteArray::fromStdString(json{{"op", "get"}, {"id", i}, {"path", path}}.dump()));
        // What one answer holds in the server, its text as UTF-16.
        const qint64 oneAnswer = 2 * (qint64(crowd.textBytes) + 1024);
        const auto over = [&] { return budget->peak() > kLimit + oneAnswer; };
        // Full at its peak, however briefly: an answer's text is smaller
        // than its guess, so the budget may fall back under the mark.
        const auto filled = [&] { return budget->peak() >= budget->room() - budget->reserve(); };

        const qint64 due = qint64(crowd.asks) * crowd.textBytes;
        std::vector<std::unique_ptr<QTcpSocket>> readers;
        for (int r = 0; r < crowd.readers; ++r) {
            readers.push_back(openReader(m_server.serverPort()));
            ASSERT_TRUE(readers.back());
        }
        // One that reads steadily from the start, however slowly, is let
        // finish.
        // Sharing the crowd's budget.
        std::unique_ptr<mk::server::testkit::WireClient> reading;
        std::unique_ptr<QTcpSocket> slow;
        QElapsedTimer pacing; // paces the slow reader; nothing is measured by it
        qint64 got = 0;
        qint64 slowDue = 0;
        int slowAsks = 0;
        QTimer pace;
        if (crowd.whileOthersRead) {
            slow = openReader(m_server.serverPort());
            ASSERT_TRUE(slow);
            // A client that has been reading before the crowd came.
            reading = connectAs("alice");
            const auto before = reading->call({{"op", "get"}, {"path", "mk_users/alice/small/d"}});
            ASSERT_TRUE(before && before->value("ok", false));
            // Within its fair share: past it, while the budget is short, a
            // reader is let go however it reads.
            slowAsks = int(std::min<qint64>(crowd.asks, m_limits.fairShareBytes / oneAnswer * 2));
            slowDue = qint64(slowAsks) * crowd.textBytes;
            QByteArray slowHello = auth;
            for (int i = 1; i <= slowAsks; ++i)
                slowHello += textFrame(
                    QByteArray::fromStdString(json{{"op", "get"}, {"id", i}, {"path", path}}.dump()));
            slow->write(slowHello);
            pacing.start();
            QObject::connect(&pace, &QTimer::timeout, [&] {
                const qint64 allowed = pacing.elapsed() * kSlowBytesPerSecond / 1000 - got;
                if (allowed > 0)
                    got += slow->read(allowed).size();
            });
            pace.start(10);
        }
        for (auto& reader : readers) {
            const int loadsBefore = m_storage->loads();
            reader->write(asks);
            reader->flush();
            // Until its asks were taken, or it is held back for room.
            if (crowd.oneAfterAnother) {
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] {
                        return over() || m_storage->loads() > loadsBefore || budget->full() ||
                               budget->held() + oneAnswer >= kLimit;
                    },
                    kHangMs))
                    << "a reader's asks were never taken";
            }
        }
        if (crowd.whileOthersRead) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return over() || filled(); }, kHangMs)) << "the crowd never filled it";
            const auto answer = reading->call({{"op", "get"}, {"path", "mk_users/alice/small/d"}}, kHangMs);
            EXPECT_TRUE(answer && answer->value("ok", false)) << "a client that reads had no answer";

            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return got >= slowDue || slow->state() != QAbstractSocket::ConnectedState; }, kHangMs));
            pace.stop();
            EXPECT_GE(got, slowDue) << "the slow reader was let go";
            EXPECT_EQ(slow->state(), QAbstractSocket::ConnectedState) << "the slow reader was let go";
            EXPECT_LE(budget->peak(), kLimit + oneAnswer) << "held " << budget->peak() << " while others read";
            readers.clear();
            slow.reset();
            reading.reset();
            EXPECT_TRUE(QTest::qWaitFor([&] { return budget->held() == 0; }, kHangMs)) << budget->held();
            continue;
        }

        // Once it was full and all that was made is made, it held no more
        // than fits.
        EXPECT_TRUE(QTest::qWaitFor([&] { return over() || filled(); }, kHangMs)) << "the crowd never filled it";
        EXPECT_TRUE(answersSettle(*writer));
        EXPECT_LE(budget->peak(), kLimit + oneAnswer) << "held " << budget->peak() << " of a budget of " << kLimit;

        // However long the crowd keeps it full, a visitor's sign-in is
        // answered at once: it needs no room the crowd holds.
        {
            mk::server::testkit::WireClient visitor;
            ASSERT_TRUE(visitor.open(m_server.serverUrl()));
            const auto grant = m_auth->exchangeCustomToken(*m_auth->createCustomToken(QStringLiteral("carol")));
            ASSERT_TRUE(grant.ok());
            // The crowd is let go only after a minute: an answer before that
            // was not held for its room.
            const auto signedIn = visitor.call({{"op", "auth"}, {"idToken", grant->idToken.toStdString()}}, 30'000);
            EXPECT_TRUE(signedIn && signedIn->value("ok", false)) << "a visitor's sign-in with the budget full";
        }
        // What it held while nobody read.
        EXPECT_LE(budget->peak(), kLimit + oneAnswer) << "held " << budget->peak() << " of a budget of " << kLimit;

        // Once they read, every request is answered.
        EXPECT_TRUE(eachReadsAtLeast(readers, due));
        // While they read, an answer waiting in a session's outbox counts
        // both as made and as queued for a moment (the count errs high), so
        // the peak may show one answer more than is held.
        EXPECT_LE(budget->peak(), kLimit + 2 * oneAnswer) << "held " << budget->peak() << " while the crowd read";
        readers.clear();
        EXPECT_TRUE(QTest::qWaitFor([&] { return budget->held() == 0; }, kHangMs)) << budget->held();
    }
}

// A crowd signed in as one account keeps the budget full and never reads;
// more of its connections ask. Between them they have one answer made past
// the full mark, however many they are, while a visitor of another account
// has its sign-in and its first read answered at once, and so does the next
// visitor. A crowd of many accounts takes no more than the first half of
// the reserve that way: a client that has read before still has its answer
// made from the rest, however large their answers (each a fifth of that
// half here).
TEST_F(SendBudgetCrowdTest, AVisitorsFirstReadIsMadeWhileACrowdOfOneAccountKeepsTheBudgetFull)
{
    constexpr qint64 kLimit = 32 * 1024 * 1024;
    constexpr int kTextBytes = 100 * 1024;
    constexpr int kAccounts = 40;
    m_limits.maxPendingBytes = 256 * 1024 * 1024;
    m_limits.backlogGraceMs = 60'000;
    m_limits.stuckWhileFullMs = 60'000;
    m_limits.kernelSendBytes = 8 * 1024;
    // A few readers between them fill it.
    m_limits.fairShareBytes = 4 * 1024 * 1024;
    m_sessionsSeeTheirSockets = true;
    auto budget = std::make_shared<mk::server::DocdbSession::SendBudget>();
    budget->limit = kLimit;
    m_limits.sendBudget = budget;
    const auto bigOf = [](const QString& uid) { return "mk_users/" + uid.toStdString() + "/big/d"; };
    const auto accountOf = [](int i) { return QStringLiteral("crowd%1").arg(i); };
    auto writer = connectAs("alice");
    for (int i = -1; i < kAccounts; ++i) {
        auto owner = i < 0 ? nullptr : connectAs(accountOf(i));
        const auto written =
            (owner ? owner : writer)
                ->call(
                    {{"op", "commit"},
                     {"writes",
                      json::array({{{"kind", "set"},
                                    {"path", bigOf(i < 0 ? "alice" : accountOf(i))},
                                    {"data", {{"text", std::string(i < 0 ? kTextBytes : 4 * kTextBytes, 'x')}}}}})}});
        ASSERT_TRUE(written && written->value("ok", false));
    }
    // Every connection open before the budget fills, so what their sockets
    // keep is off its room from the start.
    const auto open = [&](int count) {
        std::vector<std::unique_ptr<QTcpSocket>> made;
        for (int i = 0; i < count; ++i) {
            made.push_back(openReader(m_server.serverPort()));
            EXPECT_TRUE(made.back());
        }
        return made;
    };
    // The owners' sessions gone, only the writer's is left.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_sessions.size() == 1; }, kHangMs));
    std::vector<std::unique_ptr<QTcpSocket>> fillers, late, others;
    sessionsOf([&] { fillers = open(16); }, 16);
    const auto lateSessions = sessionsOf([&] { late = open(15); }, 15);
    const auto otherSessions = sessionsOf([&] { others = open(kAccounts); }, kAccounts);
    mk::server::testkit::WireClient visitors[2];
    for (auto& visitor : visitors)
        ASSERT_TRUE(visitor.open(m_server.serverUrl()));
    const auto ask = [&](QTcpSocket& reader, const QString& uid, int asks) {
        QByteArray frames = authFrameFor(uid);
        for (int i = 1; i <= asks; ++i)
            frames += textFrame(QByteArray::fromStdString(json{{"op", "get"}, {"id", i}, {"path", bigOf(uid)}}.dump()));
        reader.write(frames);
        reader.flush();
    };
    // An answer beyond its sign-in's fills a reader's small buffer.
    const auto answeredOf = [](const std::vector<std::unique_ptr<QTcpSocket>>& readers) {
        return std::count_if(readers.begin(), readers.end(),
                             [](const auto& reader) { return reader->bytesAvailable() >= 1024; });
    };
    for (auto& filler : fillers)
        ask(*filler, QStringLiteral("alice"), 30);
    const auto settled = [&] { return answersSettle(*writer) && budget->full(); };
    const auto state = [&] {
        return "held " + std::to_string(budget->held()) + " (queued " + std::to_string(budget->queued) + ", encoding " +
               std::to_string(budget->encoding) + "), room " + std::to_string(budget->room()) + ", reserve " +
               std::to_string(budget->reserve()) + ", peak " + std::to_string(budget->peak()) + ", " +
               std::to_string(m_sessions.size()) + " sessions";
    };
    // Settled with the budget full: what the crowd's asks could have made is
    // made and encoded, so no answer is held at a guess of its size that
    // would fall once it is known. An answer's text is smaller than its
    // guess, so the crowd can settle just under the full mark, where it is
    // held for its own backlog and there is room for others: one more of
    // the crowd then asks, until it settles past the mark. Nobody in the
    // crowd reads, so what the budget holds stays put from there on.
    std::vector<std::unique_ptr<QTcpSocket>> toppingUp;
    while (!settled()) {
        ASSERT_LT(toppingUp.size(), 16u) << "the crowd never filled it: " << state();
        toppingUp.push_back(openReader(m_server.serverPort()));
        ASSERT_TRUE(toppingUp.back());
        ask(*toppingUp.back(), QStringLiteral("alice"), 30);
    }

    for (auto& reader : late)
        ask(*reader, QStringLiteral("alice"), 1);
    // Each late one signed in and its one ask answered or held back; those
    // answered have it on its way.
    ASSERT_TRUE(askedOfAll(late, lateSessions)) << "the late connections' asks were never taken";
    const auto lateAnswered = [&] {
        return std::count_if(lateSessions.begin(), lateSessions.end(), [&](mk::server::DocdbSession* session) {
            return m_sessions.contains(session) && session->requestsWaitingForEngine() == 0;
        });
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return answeredOf(late) >= lateAnswered(); }, kHangMs));
    EXPECT_LE(answeredOf(late), 1) << "of the crowd's late connections, answered past the full mark";
    EXPECT_LE(lateAnswered(), 1) << "of the crowd's late connections, answers made past the full mark";
    EXPECT_TRUE(budget->full()) << "the crowd was let go: " << state();

    // The crowd is let go only after a minute: an answer before that was
    // not held for the room it holds.
    constexpr int kBeforeTheCrowdGoesMs = 30'000;
    const QString visitorUids[] = {QStringLiteral("carol"), QStringLiteral("dave")};
    for (int v = 0; v < 2; ++v) {
        SCOPED_TRACE(visitorUids[v].toStdString());
        const auto grant = m_auth->exchangeCustomToken(*m_auth->createCustomToken(visitorUids[v]));
        ASSERT_TRUE(grant.ok());
        const auto signedIn = visitors[v].call({{"op", "auth"}, {"idToken", grant->idToken.toStdString()}},
                                               kBeforeTheCrowdGoesMs);
        ASSERT_TRUE(signedIn && signedIn->value("ok", false)) << "a visitor's sign-in with the budget full";
        const std::string own = "mk_users/" + visitorUids[v].toStdString() + "/small/d";
        const auto read = visitors[v].call({{"op", "get"}, {"path", own}}, kBeforeTheCrowdGoesMs);
        EXPECT_TRUE(read && read->value("ok", false)) << "a visitor's first read with the budget full";
    }

    for (int i = 0; i < kAccounts; ++i)
        ask(*others[size_t(i)], accountOf(i), 1);
    // Until every one of them was answered or held back.
    ASSERT_TRUE(askedOfAll(others, otherSessions)) << "the other accounts' asks were never taken";
    const auto read = writer->call({{"op", "get"}, {"path", bigOf("alice")}}, kBeforeTheCrowdGoesMs);
    EXPECT_TRUE(read && read->value("ok", false)) << "a client that has read before behind a crowd of many accounts";
}

struct KeptShape {
    const char* name;
    // Connections that sign in to nothing and ask nothing, beside the crowd.
    int idle;
    int readers;
    int asks;
    int textBytes;
};

// Every open connection's socket keeps buffers between uses, however idle:
// a crowd of connections and the answers made for them together stay within
// the one send budget, whether the connections are idle or are readers held
// back for room.
TEST_F(SendBudgetCrowdTest, WhatTheSocketsKeepComesOffTheRoomForAnswers)
{
    constexpr qint64 kLimit = 2 * 1024 * 1024;
    const KeptShape shapes[] = {
        {"idle connections beside a few readers", 16, 8, 8, 100 * 1024},
        {"many readers of small answers, none idle", 0, 32, 4, 50 * 1024},
        {"more idle connections than half the limit holds, few large answers", 30, 4, 10, 300 * 1024},
    };
    m_limits.maxPendingBytes = 256 * 1024 * 1024;
    m_limits.backlogGraceMs = 60'000;
    m_limits.stuckWhileFullMs = 60'000;
    m_limits.kernelSendBytes = 8 * 1024;
    auto writer = connectAs("alice");
    const QByteArray auth = authFrameFor(QStringLiteral("alice"));
    ASSERT_FALSE(auth.isEmpty());
    for (const KeptShape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        auto budget = std::make_shared<mk::server::DocdbSession::SendBudget>();
        budget->limit = kLimit;
        m_limits.sendBudget = budget;
        const std::string path = "mk_users/alice/kept/" + std::to_string(shape.textBytes);
        const auto written = writer->call(
            {{"op", "commit"},
             {"writes", json::array({{{"kind", "set"},
                                      {"path", path},
                                      {"data", {{"text", std::string(size_t(shape.textBytes), 'x')}}}}})}});
        ASSERT_TRUE(written && written->value("ok", false));
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        for (int i = 0; i < shape.idle; ++i) {
            idle.push_back(openReader(m_server.serverPort()));
            ASSERT_TRUE(idle.back());
        }
        std::vector<std::unique_ptr<QTcpSocket>> readers;
        for (int r = 0; r < shape.readers; ++r) {
            readers.push_back(openReader(m_server.serverPort()));
            ASSERT_TRUE(readers.back());
        }
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return m_sessions.size() == size_t(1 + shape.idle + shape.readers); }, kHangMs));
        // Counted here from the sessions open on this budget (all but the
        // writer's), not from the budget: up to half the limit comes off
        // what answers may hold.
        const qint64 kept = qint64(shape.idle + shape.readers) * m_limits.socketKeptBytes;
        const qint64 room = kLimit - std::min(kept, kLimit / 2);
        const qint64 oneAnswer = 2 * (qint64(shape.textBytes) + 1024);
        QByteArray asks = auth;
        for (int i = 1; i <= shape.asks; ++i)
            asks += textFrame(QByteArray::fromStdString(json{{"op", "get"}, {"id", i}, {"path", path}}.dump()));
        for (auto& reader : readers) {
            reader->write(asks);
            reader->flush();
        }
        // Answers hold no more than the room the sockets leave.
        // Full at its peak, however briefly (an answer's text is smaller
        // than its guess), and all that was made is made.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return budget->peak() >= budget->room() - budget->reserve() || budget->peak() > room + oneAnswer; },
            kHangMs))
            << "the readers never filled it";
        EXPECT_TRUE(answersSettle(*writer));
        EXPECT_LE(budget->peak(), room + oneAnswer)
            << "answers held " << budget->peak() << " beside " << kept << " kept by " << m_sessions.size()
            << " sockets, of a budget of " << kLimit;
        // Once they read, every request is answered.
        const qint64 due = qint64(shape.asks) * shape.textBytes;
        EXPECT_TRUE(eachReadsAtLeast(readers, due));
        readers.clear();
        idle.clear();
        EXPECT_TRUE(QTest::qWaitFor([&] { return budget->held() == 0 && m_sessions.size() == 1; }, kHangMs))
            << budget->held();
        EXPECT_EQ(budget->kept, 0) << "kept by sockets that are gone";
    }
}

struct Listeners {
    const char* name;
    int listeners;
    int textBytes;
};

// Listeners that never read, while the document they listen to keeps
// changing: a change cannot wait for room the way a request does, so those
// that have not read what they were sent are let go rather than have more
// made for them past the budget.
TEST_F(SendBudgetCrowdTest, ChangesNobodyReadsStayWithinTheBudgetPlusOneEach)
{
    constexpr qint64 kLimit = 2 * 1024 * 1024;
    const Listeners shapes[] = {
        {"listeners of mid-sized changes", 8, 100 * 1024},
        {"more listeners of smaller changes", 16, 50 * 1024},
    };
    constexpr int kChanges = 12;
    m_limits.maxPendingBytes = 256 * 1024 * 1024;
    m_limits.backlogGraceMs = 60'000;
    m_limits.stuckWhileFullMs = 60'000;
    m_limits.kernelSendBytes = 8 * 1024;
    m_sessionsSeeTheirSockets = true;
    const QByteArray auth = authFrameFor(QStringLiteral("alice"));
    ASSERT_FALSE(auth.isEmpty());
    for (const Listeners& shape : shapes) {
        SCOPED_TRACE(shape.name);
        auto budget = std::make_shared<mk::server::DocdbSession::SendBudget>();
        budget->limit = kLimit;
        m_limits.sendBudget = budget;
        auto writer = connectAs("alice");
        const std::string path = "mk_users/alice/watched/" + std::to_string(shape.textBytes);
        const auto change = [&](int n) {
            const auto written = writer->call(
                {{"op", "commit"},
                 {"writes",
                  json::array({{{"kind", "set"},
                                {"path", path},
                                {"data", {{"text", std::string(size_t(shape.textBytes), char('a' + n))}}}}})}});
            return written && written->value("ok", false);
        };
        ASSERT_TRUE(change(0));
        const QByteArray hello = auth + textFrame(QByteArray::fromStdString(
                                            json{{"op", "listen"}, {"id", 1}, {"target", 1}, {"path", path}}.dump()));
        const qint64 oneChange = 2 * (qint64(shape.textBytes) + 1024);
        const qint64 bound = kLimit + shape.listeners * oneChange;
        std::vector<std::unique_ptr<QTcpSocket>> listeners;
        for (int l = 0; l < shape.listeners; ++l) {
            listeners.push_back(openReader(m_server.serverPort()));
            ASSERT_TRUE(listeners.back());
            listeners.back()->write(hello);
        }
        // Each listens, its first delivery made.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return std::all_of(listeners.begin(), listeners.end(),
                                   [](const auto& listener) { return listener->bytesAvailable() > 0; });
            },
            kHangMs))
            << "not every listener was answered";
        // Every change is made for each listener when its commit is
        // answered or soon after; whatever was held on the way is in the
        // budget's mark.
        for (int n = 1; n <= kChanges && budget->peak() <= bound; ++n)
            EXPECT_TRUE(change(n)) << "the writer had no answer";
        // The writer, who reads, is still served.
        EXPECT_TRUE(change(kChanges + 1));
        EXPECT_LE(budget->peak(), bound) << "held " << budget->peak() << " of a budget of " << kLimit;
        listeners.clear();
        writer.reset();
        EXPECT_TRUE(QTest::qWaitFor([&] { return budget->held() == 0; }, kHangMs)) << budget->held();
    }
}

} // namespace
