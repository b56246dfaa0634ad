#pragma once

#include "store/Records.h"
#include "store/StoreTest.h"

#include "platform/Calendar.h"

namespace mk::test {

// A signed-in user's store over the embedded database with the rules on, on
// the cloud's pinned clock (2026-01-01 01:00 in Berlin).
class TasksFixture : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        alice = &listening(QStringLiteral("alice"));
    }

    FirestoreService& store() { return *alice->store; }
    Settings& settings() { return *alice->settings; }

    // An instant on the day `days` after today, at hour:minute local time.
    Timestamp day(int days, int hour = 12, int minute = 0) const
    {
        const Calendar calendar;
        const DateFields f = calendar.fields(cloud->clock().now());
        return *calendar.date({f.year, f.month, f.day + days, hour, minute, 0});
    }

    // A task created `age` seconds after the clock's start.
    MKTask task(const QString& id, const QString& title, int age = 0)
    {
        return makeTask(id, title, now().addSeconds(age));
    }

    // Adds the tasks through the store and lets the listener deliver them.
    void add(const QList<MKTask>& tasks)
    {
        for (const MKTask& t : tasks)
            EXPECT_TRUE(store().addTask(t, true));
        settle();
    }

    void addProject(const Project& p)
    {
        store().addProject(p);
        settle();
    }

    std::optional<MKTask> published(const QString& id)
    {
        for (const MKTask& t : store().allTasksIncludingShared())
            if (t.id == id)
                return t;
        return std::nullopt;
    }

    Session* alice = nullptr;
};

} // namespace mk::test
