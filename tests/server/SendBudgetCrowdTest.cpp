// A crowd of signed-in readers that ask at once for large answers and never
// read them: what the server holds of those answers, wherever they wait,
// stays within the one send budget, however the crowd is made up; and while
// the crowd fills it, a client that reads still gets its answers.
#include "SessionFixture.h"
#include "TextFrame.h"

#include <QElapsedTimer>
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

// Lets every reader read at last and waits until each has taken at least
// `due` bytes; `atEachLook` runs before each look (to watch a peak, say).
bool eachReadsAtLeast(std::vector<std::unique_ptr<QTcpSocket>>& readers, qint64 due,
                      const std::function<bool()>& atEachLook = {})
{
    for (auto& reader : readers)
        reader->setReadBufferSize(0);
    std::vector<qint64> read(readers.size(), 0);
    return QTest::qWaitFor(
        [&] {
            if (atEachLook)
                atEachLook();
            bool all = true;
            for (size_t r = 0; r < readers.size(); ++r) {
                read[r] += readers[r]->readAll().size();
                all = all && read[r] >= due;
            }
            return all;
        },
        60'000);
}

// A WebSocket opened by hand, so it reads only as fast as the test lets it.
std::unique_ptr<QTcpSocket> openReader(quint16 port)
{
    auto reader = std::make_unique<QTcpSocket>();
    // A small window, so what it does not read waits in the server.
    reader->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4 * 1024);
    reader->setReadBufferSize(4 * 1024);
    reader->connectToHost(QHostAddress::LocalHost, port);
    if (!reader->waitForConnected(5'000))
        return nullptr;
    reader->write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    if (!QTest::qWaitFor([&] { return reader->peek(12).startsWith("HTTP/1.1 101"); }, 5'000))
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
    // A client that reads gets its answer within this, however full the
    // crowd keeps the budget: about one grace for the crowd to be let go.
    constexpr int kStuckMs = 300;
    constexpr qint64 kAnsweredWithinMs = 3'000;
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
        qint64 peak = 0;
        const auto over = [&] {
            peak = std::max(peak, budget->held());
            return peak > kLimit + oneAnswer;
        };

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
        QElapsedTimer pacing;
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
            if (crowd.oneAfterAnother)
                (void)QTest::qWaitFor(
                    [&] { return over() || m_storage->loads() > loadsBefore || budget->held() + oneAnswer >= kLimit; },
                    5'000);
        }
        if (crowd.whileOthersRead) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return over() || budget->full(); }, 5'000))
                << "the crowd never filled it";
            QElapsedTimer asked;
            asked.start();
            const auto answer = reading->call({{"op", "get"}, {"path", "mk_users/alice/small/d"}});
            EXPECT_TRUE(answer && answer->value("ok", false)) << "a client that reads had no answer";
            EXPECT_LE(asked.elapsed(), kAnsweredWithinMs) << "a client that reads waited that long";

            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    over();
                    return got >= slowDue || slow->state() != QAbstractSocket::ConnectedState;
                },
                60'000));
            pace.stop();
            EXPECT_GE(got, slowDue) << "the slow reader was let go";
            // And its answers came about as fast as it read them.
            EXPECT_LE(pacing.elapsed(), slowDue * 1000 / kSlowBytesPerSecond + slowAsks * kAnsweredWithinMs)
                << "the slow reader waited for its answers";
            EXPECT_EQ(slow->state(), QAbstractSocket::ConnectedState) << "the slow reader was let go";
            EXPECT_LE(peak, kLimit + oneAnswer) << "held " << peak << " while others read";
            readers.clear();
            slow.reset();
            reading.reset();
            EXPECT_TRUE(QTest::qWaitFor([&] { return budget->held() == 0; }, 10'000)) << budget->held();
            continue;
        }

        // Given time to answer them all, it holds no more than fits.
        (void)QTest::qWaitFor(over, 1'500);
        EXPECT_LE(peak, kLimit + oneAnswer) << "held " << peak << " of a budget of " << kLimit;

        // However long the crowd keeps it full, a visitor's sign-in is
        // answered at once: it needs no room the crowd holds.
        {
            mk::server::testkit::WireClient visitor;
            ASSERT_TRUE(visitor.open(m_server.serverUrl()));
            const auto grant = m_auth->exchangeCustomToken(*m_auth->createCustomToken(QStringLiteral("carol")));
            ASSERT_TRUE(grant.ok());
            QElapsedTimer signingIn;
            signingIn.start();
            const auto signedIn = visitor.call({{"op", "auth"}, {"idToken", grant->idToken.toStdString()}}, 5'000);
            EXPECT_TRUE(signedIn && signedIn->value("ok", false))
                << "a visitor's sign-in waited " << signingIn.elapsed() << " ms with the budget full";
        }

        // Once they read, every request is answered.
        EXPECT_TRUE(eachReadsAtLeast(readers, due, over));
        // While they read, an answer waiting in a session's outbox counts
        // both as made and as queued for a moment (the count errs high), so
        // the peak may show one answer more than is held.
        EXPECT_LE(peak, kLimit + 2 * oneAnswer) << "held " << peak << " while the crowd read";
        readers.clear();
        EXPECT_TRUE(QTest::qWaitFor([&] { return budget->held() == 0; }, 10'000)) << budget->held();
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
    auto fillers = open(16);
    auto late = open(15);
    auto others = open(kAccounts);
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
    for (auto& filler : fillers)
        ask(*filler, QStringLiteral("alice"), 30);
    ASSERT_TRUE(QTest::qWaitFor([&] { return budget->full(); }, 10'000)) << "the crowd never filled it";
    // Settled: what the crowd's first asks could have made is made.
    (void)QTest::qWaitFor([] { return false; }, 500);

    for (auto& reader : late)
        ask(*reader, QStringLiteral("alice"), 1);
    (void)QTest::qWaitFor([] { return false; }, 1'000);
    // An answer beyond its sign-in's fills a late one's small buffer.
    const auto answered = std::count_if(late.begin(), late.end(),
                                        [](const auto& reader) { return reader->bytesAvailable() >= 1024; });
    EXPECT_LE(answered, 1) << "of the crowd's late connections, answered past the full mark";
    EXPECT_TRUE(budget->full());

    const QString visitorUids[] = {QStringLiteral("carol"), QStringLiteral("dave")};
    for (int v = 0; v < 2; ++v) {
        SCOPED_TRACE(visitorUids[v].toStdString());
        const auto grant = m_auth->exchangeCustomToken(*m_auth->createCustomToken(visitorUids[v]));
        ASSERT_TRUE(grant.ok());
        const auto signedIn = visitors[v].call({{"op", "auth"}, {"idToken", grant->idToken.toStdString()}}, 5'000);
        ASSERT_TRUE(signedIn && signedIn->value("ok", false)) << "a visitor's sign-in with the budget full";
        QElapsedTimer reading;
        reading.start();
        const std::string own = "mk_users/" + visitorUids[v].toStdString() + "/small/d";
        const auto read = visitors[v].call({{"op", "get"}, {"path", own}}, 5'000);
        EXPECT_TRUE(read && read->value("ok", false))
            << "a visitor's first read waited " << reading.elapsed() << " ms with the budget full";
    }

    for (int i = 0; i < kAccounts; ++i)
        ask(*others[size_t(i)], accountOf(i), 1);
    // Until no more of them are answered: each that waits looks again for
    // room now and then.
    const auto othersAnswered = [&] {
        return std::count_if(others.begin(), others.end(),
                             [](const auto& reader) { return reader->bytesAvailable() >= 1024; });
    };
    for (auto before = othersAnswered();
         (void)QTest::qWaitFor([] { return false; }, 1'000), othersAnswered() != before;)
        before = othersAnswered();
    QElapsedTimer reading;
    reading.start();
    const auto read = writer->call({{"op", "get"}, {"path", bigOf("alice")}}, 5'000);
    EXPECT_TRUE(read && read->value("ok", false))
        << "a client that has read before waited " << reading.elapsed() << " ms behind a crowd of many accounts";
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
            QTest::qWaitFor([&] { return m_sessions.size() == size_t(1 + shape.idle + shape.readers); }, 5'000));
        // Counted here from the sessions open on this budget (all but the
        // writer's), not from the budget: up to half the limit comes off
        // what answers may hold.
        const qint64 kept = qint64(shape.idle + shape.readers) * m_limits.socketKeptBytes;
        const qint64 room = kLimit - std::min(kept, kLimit / 2);
        const qint64 oneAnswer = 2 * (qint64(shape.textBytes) + 1024);
        QByteArray asks = auth;
        for (int i = 1; i <= shape.asks; ++i)
            asks += textFrame(QByteArray::fromStdString(json{{"op", "get"}, {"id", i}, {"path", path}}.dump()));
        qint64 peak = 0;
        const auto over = [&] {
            peak = std::max(peak, budget->held());
            return peak > room + oneAnswer;
        };
        for (auto& reader : readers) {
            reader->write(asks);
            reader->flush();
        }
        // Given time to answer them all, answers hold no more than the room
        // the sockets leave.
        (void)QTest::qWaitFor(over, 1'500);
        EXPECT_LE(peak, room + oneAnswer) << "answers held " << peak << " beside " << kept << " kept by "
                                          << m_sessions.size() << " sockets, of a budget of " << kLimit;
        // Once they read, every request is answered.
        const qint64 due = qint64(shape.asks) * shape.textBytes;
        EXPECT_TRUE(eachReadsAtLeast(readers, due));
        readers.clear();
        idle.clear();
        EXPECT_TRUE(QTest::qWaitFor([&] { return budget->held() == 0 && m_sessions.size() == 1; }, 10'000))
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
        qint64 peak = 0;
        const auto over = [&] {
            peak = std::max(peak, budget->held());
            return peak > kLimit + shape.listeners * oneChange;
        };
        std::vector<std::unique_ptr<QTcpSocket>> listeners;
        for (int l = 0; l < shape.listeners; ++l) {
            listeners.push_back(openReader(m_server.serverPort()));
            ASSERT_TRUE(listeners.back());
            listeners.back()->write(hello);
        }
        (void)QTest::qWaitFor(over, 500);
        for (int n = 1; n <= kChanges && !over(); ++n) {
            EXPECT_TRUE(change(n)) << "the writer had no answer";
            (void)QTest::qWaitFor(over, 100);
        }
        (void)QTest::qWaitFor(over, 500);
        EXPECT_LE(peak, kLimit + shape.listeners * oneChange) << "held " << peak << " of a budget of " << kLimit;
        // The writer, who reads, is still served.
        EXPECT_TRUE(change(kChanges + 1));
        listeners.clear();
        writer.reset();
        EXPECT_TRUE(QTest::qWaitFor([&] { return budget->held() == 0; }, 10'000)) << budget->held();
    }
}

} // namespace
