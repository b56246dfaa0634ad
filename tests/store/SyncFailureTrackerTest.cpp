/*
 * Checks that failed syncs in a row are counted and that each third one sends a single report and
 * starts the count again, while a success clears it. Outcomes go in through note(), or from
 * another thread through the store's noteSync(), and reports come out through an uploader that
 * records them here. Reports start from the event loop, so the tests process events before they
 * count them.
 */
#include "StoreTest.h"
#include "store/SyncFailureTracker.h"

#include <gtest/gtest.h>
#include <thread>

using namespace mk;
using namespace mk::test;
using Outcome = SyncFailureTracker::Outcome;

namespace {

// The uploader keeps a pointer to this recorder, which must therefore outlive its use by a
// tracker.
struct UploadRecorder {
    QStringList reasons;
    SyncFailureTracker::Uploader uploader()
    {
        return [this](QString reason) -> QCoro::Task<> {
            reasons.append(reason);
            co_return;
        };
    }
};

// Repeats the pass so that events posted while handling earlier ones get their turn too.
void settleEvents()
{
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

struct TrackerCase {
    const char* name;
    std::vector<Outcome> outcomes;
    int reports;
    qint64 counterAfter;
};

} // namespace

TEST(SyncFailureTrackerTest, ReportsEveryThirdFailureInARun)
{
    const auto F = Outcome::failure;
    const auto S = Outcome::success;
    // Seven failures report at the third and the sixth and leave 1 counted. In F, F, S, F, F the
    // success clears the first two, so 2 remain and nothing is reported.
    const std::vector<TrackerCase> cases = {
        {"broken run", {F, F, S, F}, 0, 1},         {"three failures", {F, F, F}, 1, 0},
        {"six failures", {F, F, F, F, F, F}, 2, 0}, {"seven failures", {F, F, F, F, F, F, F}, 2, 1},
        {"successes only", {S, S, S}, 0, 0},        {"success resets before the third", {F, F, S, F, F}, 0, 2},
    };
    for (const TrackerCase& c : cases) {
        UploadRecorder recorder;
        SyncFailureTracker tracker(recorder.uploader());
        for (Outcome o : c.outcomes)
            tracker.note(o);
        settleEvents();
        EXPECT_EQ(recorder.reasons.size(), c.reports) << c.name;
        for (const QString& reason : recorder.reasons)
            EXPECT_EQ(reason, QStringLiteral("sync_stalled")) << c.name;
        EXPECT_EQ(tracker.consecutiveFailures(), c.counterAfter) << c.name;
    }
}

TEST(SyncFailureTrackerTest, TheReportStartsAfterNoteReturns)
{
    UploadRecorder recorder;
    SyncFailureTracker tracker(recorder.uploader());
    for (int i = 0; i < 3; ++i)
        tracker.note(Outcome::failure);
    // No events have run since the third failure, so the uploader must not have been called yet.
    EXPECT_TRUE(recorder.reasons.isEmpty());
    settleEvents();
    EXPECT_EQ(recorder.reasons, QStringList{QStringLiteral("sync_stalled")});
}

TEST(SyncFailureTrackerTest, StoreWriteOutcomesReachTheSharedTrackerOnTheGuiThread)
{
    UploadRecorder recorder;
    SyncFailureTracker& shared = SyncFailureTracker::shared();
    // The shared tracker outlives a single test, so its count is cleared before and after.
    shared.resetForTesting();
    shared.setUploader(recorder.uploader());

    const docdb::Error failure = docdb::Error::unavailable(QStringLiteral("offline"));
    // Write completions come from the database client's own thread.
    std::thread writer([&] {
        for (int i = 0; i < 3; ++i)
            FirestoreService::noteSync(failure);
    });
    writer.join();
    EXPECT_EQ(shared.consecutiveFailures(), 0);
    settleEvents();
    EXPECT_EQ(recorder.reasons, QStringList{QStringLiteral("sync_stalled")});

    FirestoreService::noteSync(failure);
    // No error means success: it clears the failure just noted, and no second report follows.
    FirestoreService::noteSync(std::nullopt);
    settleEvents();
    EXPECT_EQ(shared.consecutiveFailures(), 0);
    EXPECT_EQ(recorder.reasons.size(), 1);

    // Drops the uploader before the local recorder it points to is destroyed.
    shared.setUploader({});
    shared.resetForTesting();
}
