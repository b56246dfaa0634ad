// The activity sheet: the model's day sections and tints, and the widget's
// empty state and sections offscreen, over a real engine.
#include "support/AccessibleTree.h"
#include "support/QtPrinters.h"
#include "support/TimeZonePin.h"

#include "access/AccessRules.h"
#include "cloud/docdb/DocumentReference.h"
#include "models/DateFormatting.h"
#include "platform/Calendar.h"
#include "sharing/ActivityService.h"
#include "testkit/cloud/TestCloud.h"
#include "ui/sharing/ActivityFeedModel.h"
#include "ui/sharing/ActivityFeedView.h"

#include <QDir>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace mk;
using docdb::Map;
using Tint = ActivityFeedModel::Tint;

namespace {

// Seeds one shared project "p" and stops the clock at a known minute, then reads the feed as its
// owner "A". Events are written straight to the server, and nothing reaches the service until a
// test calls model->shown() or shows the view, which starts the listening.
class ActivityFeedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cloud.engine()->setRules(AccessRules::all());
        // 2026-03-10 00:05 UTC: just after midnight.
        cloud.clock().set(Timestamp::fromSeconds(1773101100));
        owner = &cloud.signIn("A");
        // "A" is the only member. The events' actor "B" needs no membership or client here,
        // because put() writes through the admin access.
        put("mk_shared_projects/p/meta/info",
            {{"id", "p"}, {"name", "Garden"}, {"ownerId", "A"}, {"memberIds", docdb::Array{"A"}}});
        service = std::make_unique<ActivityService>(
            ActivityService::Services{owner->database.get(), nullptr, &cloud.clock()});
        // Shares the cloud's clock, so moving that clock also moves what the model calls today.
        model = std::make_unique<ActivityFeedModel>(*service, "p", &cloud.clock());
    }
    void put(const QString& path, const Map& data)
    {
        // The awaited result is true when it holds an error, hence ASSERT_FALSE. A failure returns
        // from put() only, and the calling test goes on.
        ASSERT_FALSE(QCoro::waitFor(cloud.admin().document(path).set(data)));
    }
    // An event `seconds` before now.
    void event(const QString& id, const QString& type, qint64 seconds, const QString& target = "Milk")
    {
        // The time is taken back from the clock at the moment of the call. At 00:05, 60 seconds
        // gives 00:04 today and 360 gives 23:59 the day before.
        put("mk_shared_projects/p/activity/" + id, {{"id", id},
                                                    {"type", type},
                                                    {"actorId", "B"},
                                                    {"actorName", "Bea"},
                                                    {"targetName", target},
                                                    {"createdAt", cloud.clock().now().addSeconds(-seconds)}});
    }
    bool delivered(qsizetype count)
    {
        // Waits for exactly `count` events, so one too many fails just like one too few, after
        // five seconds. The feed must have been started first.
        return QTest::qWaitFor([&] { return service->events("p").size() == count; }, 5000);
    }

    // Declared first, so it is in force before the rest is built and is the last to go. The day
    // borders and texts such as "Mar 7, 2026" depend on this zone and language.
    test::TimeZonePin pin{QStringLiteral("UTC"), QStringLiteral("en_US")};
    cloud::testkit::TestCloud cloud;
    cloud::testkit::CloudClient* owner = nullptr;
    // The model holds a reference to this service, so it is declared after it and destroyed before
    // it.
    std::unique_ptr<ActivityService> service;
    std::unique_ptr<ActivityFeedModel> model;
};

// Sections by day in the current calendar, newest day first, each keeping
// the service's order; an event a minute before midnight is yesterday's.
TEST_F(ActivityFeedTest, DaysBecomeSectionsAroundMidnight)
{
    event("today-late", "task_completed", 60); // 00:04
    event("today-early", "task_added", 4 * 60); // 00:01
    event("yesterday", "task_deleted", 6 * 60); // 23:59 the day before
    event("older", "member_joined", 3 * 86400); // three days ago
    // Starts the feed. Without it the wait below would run out, although the four events are
    // already stored.
    model->shown();
    ASSERT_TRUE(delivered(4));

    const QList<ActivityFeedModel::Section> sections = model->sections();
    // Fatal, because the checks below index into the list.
    ASSERT_EQ(sections.size(), 3);
    EXPECT_EQ(sections[0].title, "Today");
    EXPECT_EQ(sections[1].title, "Yesterday");
    // Compared twice: with the shared formatter, and then with the literal text, which would also
    // catch a change in the formatter itself.
    EXPECT_EQ(sections[2].title, DateFormatting::mediumDate().format(cloud.clock().now().addSeconds(-3 * 86400)));
    EXPECT_EQ(sections[2].title, "Mar 7, 2026");
    ASSERT_EQ(sections[0].rows.size(), 2);
    EXPECT_EQ(sections[0].rows[0].id, "today-late");
    EXPECT_EQ(sections[0].rows[1].id, "today-early");
    EXPECT_EQ(sections[0].rows[0].message, "Bea completed \"Milk\"");
    EXPECT_EQ(sections[0].rows[0].time, DateFormatting::shortTime().format(cloud.clock().now().addSeconds(-60)));
    EXPECT_EQ(sections[1].rows[0].id, "yesterday");

    // Drawn again a day later, the same events move one title on.
    cloud.clock().advanceSeconds(86400);
    // The clock now stands at 00:05 on March 11, so the March 10 events count as yesterday. No
    // event was written in between: the titles are worked out on each call, while the `sections`
    // copy above keeps the old ones.
    EXPECT_EQ(model->sections()[0].title, "Yesterday");
}

TEST_F(ActivityFeedTest, TintsFollowWhatHappened)
{
    // Lists the expected tint type by type. A new event type is not covered until it gets a row
    // here.
    const std::vector<std::pair<ActivityEventType, Tint>> table{
        {ActivityEventType::taskCompleted, Tint::green},       {ActivityEventType::taskDeleted, Tint::red},
        {ActivityEventType::memberRemoved, Tint::red},         {ActivityEventType::memberJoined, Tint::blue},
        {ActivityEventType::memberLeft, Tint::orange},         {ActivityEventType::taskAdded, Tint::secondary},
        {ActivityEventType::taskUncompleted, Tint::secondary}, {ActivityEventType::taskEdited, Tint::secondary},
        {ActivityEventType::taskAssigned, Tint::secondary},    {ActivityEventType::roleChanged, Tint::secondary},
    };
    for (const auto& [type, tint] : table)
        EXPECT_EQ(ActivityFeedModel::tintFor(type), tint) << rawValue(type).toStdString();
    // Equal colours would make the tints above pointless on screen, so one coloured tint is
    // checked against the neutral one.
    EXPECT_NE(ActivityFeedView::colorOf(int(Tint::green)), ActivityFeedView::colorOf(int(Tint::secondary)));
}

QStringList visibleTexts(QWidget& root, const QString& objectName)
{
    QStringList out;
    // isVisibleTo() asks whether the label would show if the root did, so hidden parts such as a
    // replaced empty state are left out. The texts keep the order in which findChildren() meets
    // the labels, and the checks on rows and headers rely on it.
    for (QLabel* label : root.findChildren<QLabel*>(objectName))
        if (label->isVisibleTo(&root))
            out << label->text();
    return out;
}

// Offscreen: the empty state until events arrive, then a section per day;
// showing the sheet is what starts the feed.
TEST_F(ActivityFeedTest, SheetShowsEmptyStateThenSections)
{
    ActivityFeedView view(*model);
    view.resize(360, 480);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    EXPECT_TRUE(service->isListening("p"));
    EXPECT_EQ(view.windowTitle(), "Activity");
    EXPECT_EQ(visibleTexts(view, "activityFeed_emptyTitle"), QStringList{"No activity yet"});
    EXPECT_EQ(visibleTexts(view, "activityFeed_emptyCaption"),
              QStringList{"Activity will appear here when members make changes."});

    // The markup in the name is there for the plain text checks below.
    event("a", "task_completed", 60, "<b>Milk</b>");
    event("b", "member_left", 6 * 60);
    event("c", "task_deleted", 3 * 86400);
    // Waits for the widget and not just the service. The three events fall on three different days
    // (00:04 today, 23:59 yesterday, March 7), so a third header means that all of them have been
    // drawn.
    ASSERT_TRUE(QTest::qWaitFor([&] { return visibleTexts(view, "activityFeed_sectionHeader").size() == 3; }, 5000));
    EXPECT_TRUE(mk::test::heardInWords(&view));
    EXPECT_EQ(visibleTexts(view, "activityFeed_sectionHeader"), (QStringList{"Today", "Yesterday", "Mar 7, 2026"}));
    EXPECT_TRUE(visibleTexts(view, "activityFeed_emptyTitle").isEmpty());
    const QStringList messages = visibleTexts(view, "activityFeed_rowMessage");
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages[0], "Bea completed \"<b>Milk</b>\"") << "names from other users stay plain text";
    // The text comparison alone is not enough: QLabel::text() returns the source string even when
    // the label renders it as rich text. Only the format proves that the tags are shown as typed.
    for (QLabel* label : view.findChildren<QLabel*>("activityFeed_rowMessage"))
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    const auto symbols = view.findChildren<QLabel*>("activityFeed_rowSymbol");
    ASSERT_EQ(symbols.size(), 3);
    // The property holds the colour's name, so it is compared with QColor::name(). The symbols
    // come in row order: completed is green, left is orange, deleted is red.
    EXPECT_EQ(symbols[0]->property("tint").toString(), ActivityFeedView::colorOf(int(Tint::green)).name());
    EXPECT_EQ(symbols[1]->property("tint").toString(), ActivityFeedView::colorOf(int(Tint::orange)).name());
    EXPECT_EQ(symbols[2]->property("tint").toString(), ActivityFeedView::colorOf(int(Tint::red)).name());
}

// Pictures for people to look at; written only when MARROWICK_SHOTS names a
// folder (run under xvfb-run for real fonts).
TEST_F(ActivityFeedTest, Shots)
{
    const QString folder = qEnvironmentVariable("MARROWICK_SHOTS");
    // An unset variable and an empty one both read as an empty string and skip the test.
    if (folder.isEmpty())
        GTEST_SKIP() << "MARROWICK_SHOTS is not set";
    QDir().mkpath(folder);
    ActivityFeedView view(*model);
    view.resize(380, 520);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    // Taken before any event is written, so it shows the empty state. save() returns false when
    // the file cannot be written, which fails the test.
    EXPECT_TRUE(view.grab().save(QDir(folder).filePath("activity-empty.png")));

    // Two rows for each of three days: 00:04 and 00:02 today, 23:59 and 23:57 yesterday, 00:05 and
    // 00:04 on March 7. The extra 60 seconds on the last one keep it on the same day.
    event("a", "task_completed", 60, "Water the beans");
    event("b", "task_added", 3 * 60, "Buy seeds");
    event("c", "member_joined", 6 * 60);
    event("d", "member_left", 8 * 60);
    event("e", "task_deleted", 3 * 86400, "Old fence");
    event("f", "member_removed", 3 * 86400 + 60, "Cy");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view.findChildren<QLabel*>("activityFeed_rowMessage").size() == 6; }, 5000));
    EXPECT_TRUE(view.grab().save(QDir(folder).filePath("activity-feed.png")));
}

} // namespace
