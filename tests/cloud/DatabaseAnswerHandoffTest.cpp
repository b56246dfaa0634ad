// A client goes away (a sign-out, a window closed) while a backend's answers
// arrive on another thread: none reaches the client once it has begun to go,
// none runs twice or on the wrong thread, and nothing touches freed memory
// (the loop is meant to run under the address sanitizer too).
#include "cloud/docdb/Database.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace mk::docdb;

namespace {

// Answers every call from a thread of its own, all at once when told to.
class OtherThreadBackend final : public DatabaseBackend {
public:
    OtherThreadBackend() : m_worker([this] { run(); }) {}
    ~OtherThreadBackend() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_worker.join();
    }

    // Lets the held answers go, and returns once they all ran.
    void answerAllAndWait()
    {
        std::unique_lock lock(m_mutex);
        m_release = true;
        m_wake.notify_all();
        m_idle.wait(lock, [this] { return m_held.empty() && !m_running; });
        m_release = false;
    }
    // Lets them go and returns at once.
    void answerAll()
    {
        std::lock_guard lock(m_mutex);
        m_release = true;
        m_wake.notify_all();
    }

    void get(const Access&, const ResourcePath& path, GetDone done) override
    {
        hold([path, done] { done(DocumentSnapshot(path, nullptr)); });
    }
    void runQuery(const Access&, const QueryDefinition&, QueryDone done) override
    {
        hold([done] { done(Error::unavailable(QStringLiteral("not here"))); });
    }
    void commit(const Access&, std::vector<Mutation>, std::optional<std::vector<ReadVersion>>, CommitDone done) override
    {
        hold([done] { done(std::nullopt, false); });
    }
    quint64 listenDocument(std::shared_ptr<const ClientLink>, const ResourcePath&, std::shared_ptr<ListenerFlag>,
                           DocumentCallback) override
    {
        return 0;
    }
    quint64 listenQuery(std::shared_ptr<const ClientLink>, const QueryDefinition&, std::shared_ptr<ListenerFlag>,
                        QueryCallback) override
    {
        return 0;
    }
    void removeListener(quint64) override {}
    void detachClient(const ClientLink*) override {}

private:
    void hold(std::function<void()> answer)
    {
        std::lock_guard lock(m_mutex);
        m_held.push_back(std::move(answer));
    }
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || (m_release && !m_held.empty()); });
            if (m_stop)
                return;
            auto answers = std::exchange(m_held, {});
            m_running = true;
            lock.unlock();
            for (auto& answer : answers)
                answer();
            answers.clear();
            lock.lock();
            m_running = false;
            m_idle.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_held;
    bool m_release = false;
    bool m_running = false;
    bool m_stop = false;
    std::thread m_worker;
};

} // namespace

TEST(DatabaseAnswerHandoffTest, AClientGoingAwayWhileAnswersArriveIsNeverTouchedAfter)
{
    auto backend = std::make_shared<OtherThreadBackend>();
    const QThread* const mine = QThread::currentThread();
    std::atomic<int> wrongThread{0};
    constexpr int kRounds = 400;
    constexpr int kCalls = 32;
    for (int round = 0; round < kRounds; ++round) {
        auto db = std::make_unique<Database>(std::shared_ptr<DatabaseBackend>(backend));
        db->setCaller(CallerIdentity{"alice", std::nullopt, std::nullopt});
        auto reads = std::make_shared<std::vector<int>>(kCalls, 0);
        auto writes = std::make_shared<int>(0);
        for (int i = 0; i < kCalls; ++i) {
            db->document(QStringLiteral("mk_users/alice/tasks/t%1").arg(i))
                .get([reads, i, mine, &wrongThread](const Result<DocumentSnapshot>&) {
                    ++(*reads)[size_t(i)];
                    if (QThread::currentThread() != mine)
                        ++wrongThread;
                });
            db->document(QStringLiteral("mk_users/alice/tasks/t%1").arg(i))
                .set({{"n", i}}, {}, [writes, mine, &wrongThread](const Status&) {
                    ++*writes;
                    if (QThread::currentThread() != mine)
                        ++wrongThread;
                });
        }
        // Half the rounds let some answers in first; then the client goes
        // while the rest are being handed over.
        if (round % 2)
            QCoreApplication::processEvents();
        backend->answerAll();
        if (round % 3 == 0)
            QCoreApplication::processEvents();
        db.reset();
        backend->answerAllAndWait();
        // Whatever was queued for the gone client is dropped with it.
        QCoreApplication::processEvents();
        for (int n : *reads)
            ASSERT_LE(n, 1) << "a read's answer ran twice";
        ASSERT_LE(*writes, kCalls);
    }
    EXPECT_EQ(wrongThread.load(), 0) << "an answer ran on the backend's thread";
}
