// A server that refuses the app's WebSocket says how long to leave it alone
// ("Retry-After"); the app's next attempt waits that long, within its own
// bounds: never shorter than its own back-off, never longer than its cap,
// whatever the header holds and however slowly the server says it.
#include "cloud/docdb/RemoteBackend.h"
#include "cloud/docdb/RemoteConnection.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using mk::docdb::RemoteBackend;
using mk::docdb::RemoteConnection;

namespace {

// Answers every WebSocket upgrade "503 Service Unavailable" with the given
// Retry-After (none when empty), and GET /v1/health the same way, or never.
class RefusingServer {
public:
    // The header value comes from a function called for each answer, so a date is worked out when
    // it is sent and not when the row is set up.
    RefusingServer(std::function<QByteArray()> retryAfter, bool answersHealth)
        : m_retryAfter(std::move(retryAfter)), m_answersHealth(answersHealth)
    {
        m_clock.start();
        // Port 0 lets the system choose a free one, so several of these servers can run side by
        // side; url() reads the port afterwards.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                // A request may arrive in pieces, so each connection collects its own head. The
                // callback shares ownership, which keeps the buffer alive as long as the
                // connection.
                auto head = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
                    *head += socket->readAll();
                    if (!head->contains("\r\n\r\n"))
                        return;
                    // Both kinds of request come in on the same port; the upgrade header tells
                    // them apart.
                    const bool upgrade = head->toLower().contains("upgrade: websocket");
                    if (upgrade)
                        upgrades.push_back(m_clock.elapsed());
                    else
                        ++questions;
                    if (!upgrade && !m_answersHealth)
                        return; // held open, unanswered
                    const QByteArray value = m_retryAfter();
                    socket->write("HTTP/1.1 503 Service Unavailable\r\n" +
                                  (value.isEmpty() ? QByteArray() : "Retry-After: " + value + "\r\n") +
                                  "Content-Length: 0\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                    // Without this, bytes arriving after the answer would make the same head count
                    // a second time.
                    head->clear();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/v1/docdb").arg(m_server.serverPort())); }

    // When each upgrade came, in ms since the server started.
    std::vector<qint64> upgrades;
    // Requests that were not upgrades, which is how the client asks how long to wait.
    int questions = 0;

private:
    QTcpServer m_server;
    QElapsedTimer m_clock;
    std::function<QByteArray()> m_retryAfter;
    bool m_answersHealth;
};

// An HTTP date that many seconds from now. The C locale keeps day and month names in English on
// any machine. The format has whole seconds only, so up to one second is lost: three seconds ahead
// means a wait of 2 to 3 seconds, which is why that row starts at 2000.
QByteArray inSeconds(int seconds)
{
    return QLocale::c()
        .toString(QDateTime::currentDateTimeUtc().addSecs(seconds), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
        .toLatin1();
}

} // namespace

TEST(RemoteReconnectWaitTest, TheNextAttemptWaitsWhatTheServerAsksWithinTheClientsBounds)
{
    constexpr qint64 kCap = RemoteConnection::kMaxBackoffMs;
    // Room for a loaded machine between one attempt's answer and the next
    // attempt reaching the server.
    constexpr qint64 kSlack = 1500;
    // The bounds are in milliseconds and apply to the time between the first and the second
    // upgrade request.
    struct Row {
        const char* what;
        std::function<QByteArray()> retryAfter;
        bool answersHealth;
        qint64 atLeast;
        qint64 atMost;
    };
    // Values that can be used are followed: "1.5" means 1500 ms, while 900 seconds and a number of
    // 400 digits are cut to the cap. Values that cannot be used leave the client to its own
    // back-off, so those rows start at its minimum. The last two rows allow the whole range up to
    // the cap, since only the client's own bounds matter there.
    const std::vector<Row> rows = {
        {"two seconds", [] { return QByteArray("2"); }, true, 2000, 2000 + kSlack},
        {"a fraction", [] { return QByteArray("1.5"); }, true, 1500, 1500 + kSlack},
        {"a date three seconds ahead", [] { return inSeconds(3); }, true, 2000, 3000 + kSlack},
        {"more than the cap", [] { return QByteArray("900"); }, true, kCap, kCap + kSlack},
        {"a number past any integer", [] { return QByteArray(400, '9'); }, true, kCap, kCap + kSlack},
        {"garbage", [] { return QByteArray("soon, please"); }, true, RemoteConnection::kMinBackoffMs, 1900},
        {"a date in the past", [] { return inSeconds(-60); }, true, RemoteConnection::kMinBackoffMs, 1900},
        {"a negative number", [] { return QByteArray("-30"); }, true, RemoteConnection::kMinBackoffMs, 1900},
        {"no header", [] { return QByteArray(); }, true, RemoteConnection::kMinBackoffMs, 1900},
        {"a header too long to read", [] { return QByteArray(64 * 1024, '7'); }, true, RemoteConnection::kMinBackoffMs,
         kCap + kSlack},
        {"a server that never says", [] { return QByteArray("2"); }, false, RemoteConnection::kMinBackoffMs,
         kCap + kSlack},
    };
    // Declared before the apps so that they are destroyed after them, and no client outlives its
    // server. Held by pointer because the server's callbacks capture its address, which must not
    // move when the vector grows.
    std::vector<std::unique_ptr<RefusingServer>> servers;
    std::vector<std::unique_ptr<RemoteBackend>> apps;
    // All rows run at the same time, so the test lasts as long as its slowest row and not the sum
    // of them.
    for (const Row& row : rows) {
        servers.push_back(std::make_unique<RefusingServer>(row.retryAfter, row.answersHealth));
        apps.push_back(std::make_unique<RemoteBackend>(RemoteBackend::Options{servers.back()->url(), std::nullopt}));
    }
    const auto allTriedTwice = [&] {
        for (const auto& server : servers)
            if (server->upgrades.size() < 2)
                return false;
        return true;
    };
    // Not fatal, so that the loop below can still name the row that made no second attempt.
    EXPECT_TRUE(QTest::qWaitFor(allTriedTwice, int(kCap + 4 * kSlack)));
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].what);
        const auto& upgrades = servers[i]->upgrades;
        ASSERT_GE(upgrades.size(), 2u) << "no second attempt";
        // Measured from arrival to arrival, so it includes the time the client spends asking the
        // server; the slack in the upper bounds covers that.
        const qint64 gap = upgrades[1] - upgrades[0];
        EXPECT_GE(gap, rows[i].atLeast) << "tried again sooner than it should";
        EXPECT_LE(gap, rows[i].atMost) << "waited longer than it should";
        EXPECT_GE(servers[i]->questions, 1) << "the server was never asked how long to wait";
    }
}
