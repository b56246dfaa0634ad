// Draws the statistics screen, its share sheet and every share card into PNG
// files, for looking at: a seeded store over the embedded backend, the real
// widgets, one picture per state and appearance.
//
//   screenshots stats <folder>
#include "platform/Calendar.h"
#include "stats/StatsCalculator.h"
#include "support/ScreenShots.h"
#include "support/ShotWorld.h"
#include "support/TimeZonePin.h"
#include "testkit/platform/RecordingDesktop.h"
#include "ui/stats/ShareCard.h"
#include "ui/stats/ShareCardLook.h"
#include "ui/stats/ShareCardPreviewButton.h"
#include "ui/stats/StatsShareSheet.h"
#include "ui/stats/StatsStore.h"
#include "ui/stats/StatsView.h"

#include <QApplication>
#include <QPushButton>

using namespace mk;
using namespace mk::test;

namespace {

// Offsets count from 14 January 2026 and may run past the start of the month: -20 asks for day -6
// of January, which has to resolve to 25 December 2025.
Timestamp day(int offset, int hour = 9)
{
    return *Calendar().date({.year = 2026, .month = 1, .day = 14 + offset, .hour = hour});
}

void seed(ShotWorld& world)
{
    // Of the 14 tasks, the 5 with i divisible by 3 stay open and 9 are completed. Due dates run
    // from 11 to 17 January, two tasks a day. Completions fall on 11 to 14 January at 08:00, after
    // the last creation on 7 January and before the noon the clock is set to.
    for (int i = 0; i < 14; ++i) {
        MKTask t;
        t.id = QStringLiteral("t%1").arg(i);
        t.title = t.id;
        t.createdAt = day(-20 + i);
        t.updatedAt = t.createdAt;
        t.sortOrder = i;
        t.dueDate = day(-3 + i % 7);
        t.isCompleted = i % 3 != 0;
        if (t.isCompleted)
            t.completedAt = day(-(i % 4), 8);
        world.put(QStringLiteral("mk_users/ann/tasks/") + t.id, t.toFirestoreData());
    }
    Project work;
    work.id = QStringLiteral("work");
    work.name = QStringLiteral("Work");
    world.put(QStringLiteral("mk_users/ann/projects/work"), work.toFirestoreData());
    // The streak numbers have to agree with the date: 3 to 14 January, both days counted, is 12.
    world.put(QStringLiteral("mk_users/ann/profile/streaks"),
              docdb::Map{{"currentStreak", 12}, {"longestStreak", 21}, {"streakStartDate", "2026-01-03"}});
    // These totals are stored on their own and are far larger than the 14 tasks, so the pictures
    // get four-digit numbers.
    world.put(QStringLiteral("mk_users/ann/profile/stats"),
              docdb::Map{{"totalTasksCompleted", 1234}, {"totalTasksCreated", 1519}});
}

} // namespace

int mk::shots::stats(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Read after QApplication is built, which takes the options it knows out of argv, so the
    // folder is still the first argument left.
    folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    // Pinned ahead of the first day() call and the first widget, so that dates and texts don't
    // follow the machine's own zone and language.
    TimeZonePin pin(QStringLiteral("Europe/Berlin"), QStringLiteral("en_US"));

    {
        // A world that is never seeded, for the state of a user without data. Its own scope ends
        // it before the seeded one is built.
        ShotWorld fresh;
        fresh.cloud.clock().set(day(0, 12));
        fresh.store->startListening();
        settle();
        StatsView view({fresh.store.get(), &fresh.cloud.clock(), &fresh.sheets, nullptr});
        shoot(&view, AppearanceMode::medium, {560, 1100}, QStringLiteral("stats-new-user"));
    }

    ShotWorld world;
    world.cloud.clock().set(day(0, 12));
    // The data goes in before listening starts, and settle() lets it arrive before a view reads
    // the store.
    seed(world);
    world.store->startListening();
    settle();
    RecordingDesktop desktop;
    for (AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::medium, AppearanceMode::light}) {
        StatsView view({world.store.get(), &world.cloud.clock(), &world.sheets, &desktop});
        setEnvironmentTheme(&view, AppTheme::nebula);
        shoot(&view, mode, {560, 1250}, QStringLiteral("stats"));

        StatsShareSheet sheet({world.store.get(), &world.cloud.clock(), &desktop});
        setEnvironmentTheme(&sheet, AppTheme::nebula);
        shoot(&sheet, mode, {880, 620}, QStringLiteral("share-sheet-story"));
        // The sheet is driven through its own buttons, so the second, wider picture shows the same
        // sheet after the post format, the weekly template and sharing were chosen.
        sheet.formatButton(ShareCardFormat::post)->click();
        sheet.templateButton(ShareCardTemplate::weekly)->click();
        sheet.shareButton()->click();
        shoot(&sheet, mode, {1460, 620}, QStringLiteral("share-sheet-post"));
    }

    const StatsCalculator stats = FirestoreStatsStore(*world.store).calculator(&world.cloud.clock());
    for (ShareCardFormat format : allShareCardFormats())
        for (ShareCardTemplate kind : allShareCardTemplates())
            for (AppearanceMode mode : {AppearanceMode::medium, AppearanceMode::dark}) {
                // Cards are rendered straight to an image, without a widget, and share the one
                // calculator made above.
                const QImage image = ShareCard::render(kind, format, ShareCardLook::of(AppTheme::nebula, mode), stats);
                const QString path = QDir(folder).filePath(
                    QStringLiteral("card-%1-%2-%3.png")
                        .arg(rawValue(kind), rawValue(format), QLatin1String(modeName(mode))));
                image.save(path);
                qInfo("%s", qPrintable(path));
            }
    return 0;
}
