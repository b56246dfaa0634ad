#pragma once

#include "store/WriteTest.h"

#include "cloud/docdb/WriteBatch.h"
#include "platform/Calendar.h"
#include "ui/calendar/CalendarStore.h"

#include <QTest>

namespace mk::test {

// A Berlin wall-clock instant, for tables outside a fixture.
inline Timestamp berlinTime(int year, int month, int day, int hour = 0, int minute = 0)
{
    return *Calendar(QStringLiteral("Europe/Berlin"))
                .date(DateComponents{.year = year, .month = month, .day = day, .hour = hour, .minute = minute});
}

// A signed-in user's store over the embedded database with the access rules
// on, a pinned Berlin clock, and helpers that put tasks, projects and
// templates where the store's listeners deliver them.
class CalendarFixture : public WriteTest {
protected:
    void SetUp() override
    {
        WriteTest::SetUp();
        cloud->clock().set(berlin(2026, 3, 5, 10));
        me = &listening(QStringLiteral("alice"));
    }

    Calendar berlinCalendar() const { return Calendar(QStringLiteral("Europe/Berlin")); }

    static MKTask due(const QString& id, std::optional<Timestamp> dueDate, bool completed = false,
                      std::optional<QString> time = std::nullopt, qint64 sortOrder = 0)
    {
        MKTask t = makeTask(id, QStringLiteral("Task ") + id, berlin(2026, 1, 1));
        t.dueDate = dueDate;
        t.isCompleted = completed;
        if (completed)
            t.completedAt = dueDate;
        t.dueTime = std::move(time);
        t.sortOrder = sortOrder;
        return t;
    }

    // Writes the tasks into the user's tree in one batch and waits until the
    // store publishes them all.
    void storeTasks(const QList<MKTask>& tasks, const QString& uid = QStringLiteral("alice"))
    {
        for (qsizetype start = 0; start < tasks.size(); start += 400) {
            docdb::WriteBatch batch = cloud->admin().batch();
            for (qsizetype i = start; i < std::min(start + 400, tasks.size()); ++i)
                batch.set(cloud->admin().document("mk_users/" + uid + "/tasks/" + tasks[i].id),
                          tasks[i].toFirestoreData());
            const auto status = QCoro::waitFor(batch.commit());
            ASSERT_FALSE(status) << status->toString().toStdString();
        }
        if (uid == QStringLiteral("alice")) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return publishedCount() >= tasks.size(); }, 10000));
        }
    }

    // A field of a stored document; none when the document or field is absent.
    std::optional<docdb::Value> field(const QString& path, const QString& key)
    {
        const auto doc = stored(path);
        if (!doc)
            return std::nullopt;
        const docdb::Value* v = doc->value(key);
        return v ? std::optional<docdb::Value>(*v) : std::nullopt;
    }

    qsizetype publishedCount() const { return me->store->tasks().size() + me->store->deletedTasks().size(); }

    Session* me = nullptr;
    // The calendar's door onto me's store.
    CalendarStore& calendarStore()
    {
        if (!m_calendarStore)
            m_calendarStore = std::make_unique<FirestoreCalendarStore>(*me->store);
        return *m_calendarStore;
    }
    std::unique_ptr<FirestoreCalendarStore> m_calendarStore;
};

} // namespace mk::test
