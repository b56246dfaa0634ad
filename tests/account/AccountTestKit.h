/*
 * Runs coroutine tasks to their end inside ordinary gtest functions and supplies doubles for
 * logging and secure storage. A run starts the task, turns the Qt event loop until it ends and
 * hands back its value or exception. Both the task runner and the log recorder work through shared
 * state: a coroutine or callback fills it, and the test reads it afterwards.
 */
#pragma once

#include "account/CorvaneConfig.h"
#include "account/CorvaneError.h"
#include "account/CorvaneLogLevel.h"
#include "testkit/platform/MemorySecureStorage.h"

#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QTest>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

namespace mk {

// Must stay in CorvaneError's namespace: gtest finds it by argument-dependent lookup when it
// prints a failed comparison.
inline void PrintTo(const CorvaneError& e, std::ostream* os)
{
    *os << int(e.kind()) << ": " << e.what();
}

} // namespace mk

namespace mk::test {

// A task started now whose outcome (value or exception) is collected when
// it ends; QCoro's waitFor would hang on an exception.
template <typename T>
class Started {
public:
    // Value and error are both empty until the task ends, so a wait that timed out leaves neither
    // to read.
    struct State {
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
    };

    // The state has to exist before drive is called, because the coroutine runs up to its first
    // suspension right here and may even finish.
    explicit Started(QCoro::Task<T> task) : m_state(std::make_shared<State>()) { drive(std::move(task), m_state); }

    bool done() const { return m_state->done; }
    // Runs the event loop until the task ends (10 s at most).
    Started& wait(int timeoutMs = 10'000)
    {
        const bool finished = QTest::qWaitFor([&] { return m_state->done; }, timeoutMs);
        EXPECT_TRUE(finished) << "the task did not finish";
        return *this;
    }
    const std::optional<T>& value() const { return m_state->value; }
    std::exception_ptr error() const { return m_state->error; }
    // The CorvaneError the task ended with; fails the test otherwise.
    std::optional<CorvaneError> corvaneError() const
    {
        // A task that ended with a value, or has not ended, gives nullopt without recording a
        // failure, so callers compare the result with the error they expect.
        if (!m_state->error)
            return std::nullopt;
        try {
            std::rethrow_exception(m_state->error);
        } catch (const CorvaneError& e) {
            return e;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "unexpected exception: " << e.what();
        } catch (...) {
            ADD_FAILURE() << "unexpected exception";
        }
        return std::nullopt;
    }

private:
    // Takes both arguments by value so that the coroutine frame owns them: the constructor drops
    // the returned task, and the state must outlive a Started destroyed early.
    static QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<State> state)
    {
        try {
            state->value = co_await task;
        } catch (...) {
            state->error = std::current_exception();
        }
        // Set last, so that whoever sees done also sees the outcome.
        state->done = true;
    }

    std::shared_ptr<State> m_state;
};

// Stands in for void, which std::optional cannot hold.
struct Unit {};

inline QCoro::Task<Unit> asUnit(QCoro::Task<void> task)
{
    co_await task;
    co_return Unit{};
}

template <typename T>
Started<T> run(QCoro::Task<T> task)
{
    Started<T> started(std::move(task));
    started.wait();
    return started;
}

// Overload resolution prefers this non-template for Task<void>, which keeps Started<void> from
// being formed.
inline Started<Unit> run(QCoro::Task<void> task)
{
    Started<Unit> started(asUnit(std::move(task)));
    started.wait();
    return started;
}

// Keeps every report of the account library's log callback.
struct RecordingLogger {
    struct Entry {
        CorvaneLogLevel level;
        QString message;
        CorvaneLogFields fields;
    };
    std::shared_ptr<QList<Entry>> entries = std::make_shared<QList<Entry>>();

    CorvaneLogger logger() const
    {
        // Captures the shared pointer, not this, so copies of the callback append to one list and
        // may outlive the recorder.
        return [entries = entries](CorvaneLogLevel level, const QString& message, const CorvaneLogFields& fields) {
            entries->append({level, message, fields});
        };
    }
    QStringList messages() const
    {
        QStringList out;
        for (const Entry& e : *entries)
            out.append(e.message);
        return out;
    }
    // Returns the first match as a pointer into the list, which a later append can invalidate.
    const Entry* find(const QString& message) const
    {
        for (const Entry& e : *entries)
            if (e.message == message)
                return &e;
        return nullptr;
    }
    // Every message and field value, for secret scans.
    QString everything() const
    {
        QString out;
        for (const Entry& e : *entries) {
            out += e.message + QLatin1Char('\n');
            for (auto it = e.fields.begin(); it != e.fields.end(); ++it)
                out += it.key() + QLatin1Char('=') + it.value() + QLatin1Char('\n');
        }
        return out;
    }
};

// A secure storage whose reads or writes can be made to fail, like a
// locked keyring.
class FlakySecureStorage final : public SecureStorage {
public:
    SecretResult get(const QString& s, const QString& a) override
    {
        return failReads ? SecretResult::failed(QStringLiteral("locked")) : inner.get(s, a);
    }
    SecretResult set(const QString& s, const QString& a, const QByteArray& v) override
    {
        // Counts attempts, refused ones included; a refused write leaves the inner storage as it
        // was.
        ++writes;
        return failWrites ? SecretResult::failed(QStringLiteral("locked")) : inner.set(s, a, v);
    }
    SecretResult remove(const QString& s, const QString& a) override { return inner.remove(s, a); }
    std::optional<QStringList> accounts(const QString& s) override { return inner.accounts(s); }

    MemorySecureStorage inner;
    bool failReads = false;
    bool failWrites = false;
    int writes = 0;
};

CorvaneConfig makeConfig(HttpClient& http, const QUrl& base, CorvaneLogger logger = {},
                         std::optional<QString> installID = QStringLiteral("install-1"));

} // namespace mk::test
