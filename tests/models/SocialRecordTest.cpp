/*
 * Covers friend requests, friends and activity events: how they are decoded, written and turned
 * into display text. Requests and events are read from document maps, where a bad required key
 * gives an empty result and a bad optional one reads as absent; their JSON decoding throws
 * instead. The tests start from a small valid map and change one or a few keys, so a refusal can
 * be traced to that change. A fake clock fixed at kNow supplies createdAt when the map has no
 * usable timestamp.
 */
#include "ModelTestSupport.h"
#include "models/ActivityEvent.h"
#include "models/Friend.h"
#include "models/FriendRequest.h"
#include "testkit/platform/FakeClock.h"

#include <gtest/gtest.h>

using namespace mk;
using namespace mk::test;

namespace {

const Timestamp kNow = Timestamp::fromMicros(1'741'000'000'000'333);

// Holds exactly the keys that are written for a request without optionals. The writing test
// compares its output with this whole map, so an extra key here would have to be one the writer
// also produces.
Map requestMap()
{
    return Map{{"id", "r1"},
               {"fromUserId", "u1"},
               {"fromDisplayName", "Ann"},
               {"fromEmail", "ann@x.y"},
               {"toUserId", "u2"},
               {"status", "pending"},
               {"createdAt", Timestamp::fromMicros(1'234'567)}};
}

// Leaves out targetName and details, so tests can insert them without replacing anything.
Map eventMap()
{
    return Map{{"id", "e1"},
               {"type", "task_added"},
               {"actorId", "u1"},
               {"actorName", "Ann"},
               {"createdAt", Timestamp::fromMicros(42)}};
}

} // namespace

TEST(FriendRequest, RequiredKeysAndStatus)
{
    FakeClock clock(kNow);
    ASSERT_TRUE(FriendRequest::from(requestMap(), clock));
    EXPECT_FALSE(FriendRequest::from(Map{}, clock));
    // The key createdAt is not in this list because it has a fallback, the clock's time.
    for (const char* key : {"id", "fromUserId", "fromDisplayName", "fromEmail", "toUserId", "status"}) {
        EXPECT_FALSE(FriendRequest::from(with(requestMap(), key, std::nullopt), clock)) << key;
        // A number in place of a string is refused just like a missing key, not converted to text.
        EXPECT_FALSE(FriendRequest::from(with(requestMap(), key, Value(1)), clock)) << key;
    }
    // Status strings are case-sensitive, and an unknown one refuses the whole request instead of
    // choosing a default.
    EXPECT_FALSE(FriendRequest::from(with(requestMap(), "status", Value("Pending")), clock));
    // Going through allCases and rawValue checks that each listed status is read back from its own
    // stored string.
    for (FriendRequestStatus s : allCases<FriendRequestStatus>())
        EXPECT_EQ(FriendRequest::from(with(requestMap(), "status", Value(rawValue(s))), clock)->status, s);
}

TEST(FriendRequest, OptionalsAndDecodingTime)
{
    FakeClock clock(kNow);
    Map data = with(requestMap(), "createdAt", std::nullopt);
    // The mistyped toDisplayName reads as absent, while the empty toEmail counts as present and is
    // kept as an empty string. The key updatedAt is not part of a request and must not reappear
    // when it is written.
    data.insert({"toDisplayName", 7});
    data.insert({"toEmail", ""});
    data.insert({"updatedAt", Timestamp::fromMicros(1)});
    const auto request = FriendRequest::from(data, clock);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->createdAt, kNow);
    EXPECT_FALSE(request->toDisplayName);
    EXPECT_EQ(request->toEmail, QString(""));

    const Map written = request->toFirestoreData();
    // The fallback time is written out like a stored one, so a later read of this document gets a
    // fixed createdAt.
    EXPECT_EQ(*written.value("createdAt"), Value(kNow));
    EXPECT_FALSE(written.contains("updatedAt"));
    // The seven keys of requestMap plus toEmail.
    EXPECT_EQ(written.size(), 8u);
}

TEST(FriendRequest, WritesSevenKeysAndOnlyKnownStatuses)
{
    // No clock is passed, which is harmless to the result because requestMap carries its own
    // createdAt.
    const auto request = FriendRequest::from(requestMap());
    ASSERT_TRUE(request);
    EXPECT_EQ(request->toFirestoreData(), requestMap());
    EXPECT_EQ(keysOf(request->toJson()).size(), 7u);
    nlohmann::json bad = request->toJson();
    bad["status"] = "Pending";
    // The same misspelt status gives an empty result from a map but an exception from JSON.
    EXPECT_THROW(FriendRequest::fromJson(bad), jsoncodec::DecodingError);
}

TEST(Friend, JsonFormAndEquality)
{
    // The email is absent but friendCode is an empty string: the first is left out of the JSON and
    // the second is still written.
    const Friend f{"fr1", "u2", "Bo", std::nullopt, "", Timestamp::fromMicros(5)};
    EXPECT_EQ(keysOf(f.toJson()), keys({"id", "userId", "displayName", "friendCode", "addedAt"}));
    EXPECT_EQ(Friend::fromJson(f.toJson()), f);
    Friend withEmail = f;
    withEmail.email = QStringLiteral("bo@x.y");
    EXPECT_EQ(Friend::fromJson(withEmail.toJson()), withEmail);
    Friend otherCode = f;
    otherCode.friendCode = QStringLiteral("ABC");
    EXPECT_NE(otherCode, f);
    nlohmann::json missing = f.toJson();
    // An empty friendCode is accepted, a missing one is not.
    missing.erase("friendCode");
    EXPECT_THROW(Friend::fromJson(missing), jsoncodec::DecodingError);
}

TEST(ActivityEvent, DecodesOnlyKnownSnakeCaseTypes)
{
    FakeClock clock(kNow);
    EXPECT_FALSE(ActivityEvent::from(Map{}, clock));
    // The stored form is snake case, so the enumerator's own spelling is refused.
    EXPECT_FALSE(ActivityEvent::from(with(eventMap(), "type", Value("taskAdded")), clock));
    for (const char* key : {"id", "type", "actorId", "actorName"})
        EXPECT_FALSE(ActivityEvent::from(with(eventMap(), key, Value(1)), clock)) << key;
    for (ActivityEventType type : allCases<ActivityEventType>())
        EXPECT_EQ(ActivityEvent::from(with(eventMap(), "type", Value(rawValue(type))), clock)->type, type);

    // The plain integer 42 is not a timestamp, so the clock's time is used.
    const auto bare = ActivityEvent::from(with(eventMap(), "createdAt", Value(42)), clock);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->createdAt, kNow);
    Map odd = eventMap();
    // One value that is not a string discards the whole details map, so the valid assigneeName
    // "Bo" is lost too. Together with the mistyped targetName this makes the sentence fall back to
    // "a task" and "someone".
    odd.insert({"details", Map{{"assigneeName", "Bo"}, {"n", 1}}});
    odd.insert({"targetName", 3});
    // The key type already exists in eventMap, so it has to be replaced; the two keys above are
    // new.
    odd.insert_or_assign("type", Value("task_assigned"));
    const auto event = ActivityEvent::from(odd, clock);
    ASSERT_TRUE(event);
    EXPECT_FALSE(event->details);
    EXPECT_FALSE(event->targetName);
    EXPECT_EQ(event->displayMessage(), "Ann assigned \"a task\" to someone");
}

TEST(ActivityEvent, SentencesAndIcons)
{
    using T = ActivityEventType;
    using Details = std::optional<QMap<QString, QString>>;
    struct Case {
        T type;
        const char* actor;
        std::optional<QString> target;
        Details details;
        const char* sentence;
        const char* icon;
    };
    // These three maps tell apart a key that is missing, one that has text and one that is present
    // but empty.
    const QMap<QString, QString> roleOnly{{"newRole", "editor"}};
    const QMap<QString, QString> assignee{{"assigneeName", "Cy"}};
    const QMap<QString, QString> emptyValue{{"assigneeName", ""}};
    // Fallback words apply only to absent values: a missing target becomes "a task", "a member" or
    // "someone" depending on the type, and a missing newRole becomes "a role". Empty strings are
    // used as they stand, which gives "Ann assigned "Milk" to " with nothing after the space.
    const Case cases[] = {
        {T::taskAdded, "Ann", "Milk", {}, "Ann added \"Milk\"", "plus.circle.fill"},
        {T::taskAdded, "Ann", {}, {}, "Ann added \"a task\"", "plus.circle.fill"},
        {T::taskAdded, "Ann", QString(""), {}, "Ann added \"\"", "plus.circle.fill"},
        {T::taskCompleted, "Ann", "Milk", {}, "Ann completed \"Milk\"", "checkmark.circle.fill"},
        {T::taskUncompleted, "Ann", "Milk", {}, "Ann uncompleted \"Milk\"", "arrow.uturn.backward.circle"},
        {T::taskEdited, "Ann", "Milk", {}, "Ann edited \"Milk\"", "pencil.circle.fill"},
        {T::taskDeleted, "Ann", "Milk", {}, "Ann deleted \"Milk\"", "trash.circle.fill"},
        {T::taskAssigned, "Ann", "Milk", assignee, "Ann assigned \"Milk\" to Cy", "person.badge.plus"},
        {T::taskAssigned, "Ann", "Milk", QMap<QString, QString>{}, "Ann assigned \"Milk\" to someone",
         "person.badge.plus"},
        {T::taskAssigned, "Ann", "Milk", emptyValue, "Ann assigned \"Milk\" to ", "person.badge.plus"},
        {T::memberJoined, "Ann", {}, {}, "Ann joined the project", "person.crop.circle.badge.plus"},
        {T::memberLeft, "Ann", {}, {}, "Ann left the project", "person.crop.circle.badge.minus"},
        {T::memberRemoved, "Ann", {}, {}, "Ann removed a member", "person.crop.circle.badge.xmark"},
        {T::memberRemoved, "Ann", "Bo", {}, "Ann removed Bo", "person.crop.circle.badge.xmark"},
        {T::roleChanged,
         "Ann",
         {},
         roleOnly,
         "Ann changed someone's role to editor",
         "person.crop.circle.badge.checkmark"},
        {T::roleChanged, "Ann", "Bo", {}, "Ann changed Bo's role to a role", "person.crop.circle.badge.checkmark"},
        {T::memberJoined, "", {}, {}, " joined the project", "person.crop.circle.badge.plus"},
    };
    for (const Case& c : cases) {
        // The target id is left empty throughout, so the sentences can draw only on the target's
        // name.
        const ActivityEvent e{"e",          c.type,   "u",       QString::fromLatin1(c.actor),
                              std::nullopt, c.target, c.details, Timestamp{}};
        EXPECT_EQ(e.displayMessage(), QString::fromLatin1(c.sentence)) << c.sentence;
        // The icon depends on the type alone, so rows that share a type repeat the same icon.
        EXPECT_EQ(iconName(c.type), QString::fromLatin1(c.icon));
    }
}

TEST(ActivityEvent, JsonForm)
{
    ActivityEvent e{"e",
                    ActivityEventType::roleChanged,
                    "u",
                    "Ann",
                    QStringLiteral("u2"),
                    QStringLiteral("Bo"),
                    QMap<QString, QString>{{"newRole", "viewer"}},
                    Timestamp::fromMicros(8)};
    EXPECT_EQ(ActivityEvent::fromJson(e.toJson()), e);
    EXPECT_EQ(e.toJson()["type"], "role_changed");
    // With the three optionals cleared, their keys must vanish from the JSON and the event must
    // still decode to an equal one.
    e.targetId.reset();
    e.targetName.reset();
    e.details.reset();
    EXPECT_EQ(keysOf(e.toJson()), keys({"id", "type", "actorId", "actorName", "createdAt"}));
    EXPECT_EQ(ActivityEvent::fromJson(e.toJson()), e);
    nlohmann::json bad = e.toJson();
    bad["type"] = "roleChanged";
    EXPECT_THROW(ActivityEvent::fromJson(bad), jsoncodec::DecodingError);
    bad = e.toJson();
    // Map decoding drops details that hold a number; JSON decoding rejects the whole event.
    bad["details"] = {{"newRole", 1}};
    EXPECT_THROW(ActivityEvent::fromJson(bad), jsoncodec::DecodingError);
}
