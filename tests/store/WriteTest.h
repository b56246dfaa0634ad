/*
 * Extends the store fixture with what write tests share: projects with members of chosen rights,
 * typed task access to stored documents, and fixed Berlin times.
 */
#pragma once

#include "Records.h"
#include "StoreTest.h"
#include "platform/Calendar.h"
#include "store/SyncFailureTracker.h"

namespace mk::test {

// Shared projects owned by Olga with members of chosen rights, and Berlin
// wall-clock instants.
class WriteTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // The tracker is shared by the whole process, so its uploader is replaced by one that does
        // nothing, and its state is reset for each test.
        SyncFailureTracker::shared().setUploader([](QString) -> QCoro::Task<> { co_return; });
        SyncFailureTracker::shared().resetForTesting();
    }

    // Olga owns `pid`; every listed member gets a reference in its own tree.
    void shareProject(const QString& pid, const QList<std::pair<QString, SharingPermissions>>& others)
    {
        // `ids` and `members` are filled side by side, so both name the same people, with Olga
        // first.
        docdb::Array ids{"olga"};
        docdb::Array members{member("olga", SharingPermissions::all(), true)};
        for (const auto& [uid, permissions] : others) {
            ids.push_back(uid);
            members.push_back(member(uid, permissions));
        }
        put("mk_shared_projects/" + pid + "/meta/info",
            docdb::Map{{"ownerId", "olga"}, {"memberIds", ids}, {"members", members}, {"memberLimit", 10}});
        Project reference = makeProject(pid, pid, 0, now());
        reference.isShared = true;
        reference.ownerId = QString("olga");
        put("mk_users/olga/projects/" + pid, reference.toFirestoreData());
        for (const auto& [uid, permissions] : others)
            put("mk_users/" + uid + "/projects/" + pid, reference.toFirestoreData());
    }

    void putTask(const QString& path, const MKTask& t) { put(path, t.toFirestoreData()); }

    // Empty when no document exists, so a test that dereferences the result needs the task stored.
    std::optional<MKTask> storedTask(const QString& path)
    {
        const auto data = stored(path);
        if (!data)
            return std::nullopt;
        return MKTask::from(*data, std::nullopt, cloud->clock());
    }

    // A Berlin wall-clock instant.
    static Timestamp berlin(int year, int month, int day, int hour = 0, int minute = 0)
    {
        // Berlin time, not UTC: berlin(2026, 3, 10, 9) is 08:00 UTC, as summer time has not begun.
        return *Calendar(QStringLiteral("Europe/Berlin"))
                    .date(DateComponents{
                        .year = year, .month = month, .day = day, .hour = hour, .minute = minute, .second = 0});
    }

    // Returns a copy, which stays valid after the list changes.
    static std::optional<MKTask> find(const QList<MKTask>& list, const QString& id)
    {
        for (const MKTask& t : list)
            if (t.id == id)
                return t;
        return std::nullopt;
    }
};

} // namespace mk::test
