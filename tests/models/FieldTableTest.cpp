// The field table on a record of its own, one field per way a field can be
// treated; the real records are covered by their own round-trip tests.
#include "ModelTestSupport.h"
#include "models/FieldTable.h"
#include "models/NewTask.h"
#include "models/TaskPriority.h"

#include <gtest/gtest.h>

using namespace mk;
using namespace mk::test;

namespace {

// The defaulted equality compares every member, so round-trip checks notice a field that gets
// lost, including the derived and JSON-only ones.
struct Sample {
    QString id;
    QString label;
    std::optional<QString> note;
    QStringList tags;
    bool flagged = false;
    qint64 count = 0;
    Timestamp stamp;
    std::optional<TaskPriority> priority;
    std::optional<bool> derived;
    QString local;
    friend bool operator==(const Sample&, const Sample&) = default;
};

// The order of entries matters: it decides which missing key an error names first. A function
// given after the flags supplies the value when the document has no usable one; count falls back
// to 7, and derived is worked out from another key, \"legacy\".
constexpr auto sampleFields = fields::table<Sample>(
    fields::field("id", &Sample::id, fields::required | fields::orDocumentId),
    fields::field("label", &Sample::label, fields::required), fields::field("note", &Sample::note),
    fields::field("tags", &Sample::tags, fields::omitEmpty),
    fields::field("flagged", &Sample::flagged, fields::omitFalse),
    fields::field("count", &Sample::count, fields::none, [](const DocumentData&) { return qint64(7); }),
    fields::field("stamp", &Sample::stamp, fields::nowWhenMissing), fields::field("priority", &Sample::priority),
    fields::field("derived", &Sample::derived, fields::readOnly,
                  [](const DocumentData& d) -> std::optional<bool> { return doc::string(d, "legacy").has_value(); }),
    fields::field("local", &Sample::local, fields::jsonOnly));

// Returns a fixed moment and counts how often it is asked, so a test can tell whether a default
// was really needed.
class CountingClock final : public Clock {
public:
    Timestamp now() const override
    {
        ++reads;
        return Timestamp{42};
    }
    // Mutable because now() is const in the interface yet has to count its calls.
    mutable int reads = 0;
};

} // namespace

TEST(FieldTableTest, DocumentsReadWithDefaultsFallbacksAndTheDocumentsId)
{
    CountingClock clock;
    const std::optional<QString> documentId = QStringLiteral("doc-7");
    // Leaves out id and stamp, and gives count and one element of tags the wrong type, so a single
    // read exercises several fallbacks.
    const Map data{
        {"label", "L"}, {"count", "not a number"}, {"legacy", "x"}, {"local", "ignored"}, {"tags", Array{"a", 1}}};

    // The id is taken from the document id passed in, since the data holds none of its own.
    const auto sample = fields::fromDocument<sampleFields>(data, clock, &documentId);
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->id, "doc-7");
    EXPECT_EQ(sample->count, 7) << "a value of another type reads as missing";
    EXPECT_TRUE(sample->tags.isEmpty()) << "a list with an element of another type is absent";
    EXPECT_EQ(sample->stamp.micros, 42);
    EXPECT_EQ(clock.reads, 1);
    EXPECT_EQ(sample->derived, true);
    EXPECT_TRUE(sample->local.isEmpty()) << "a JSON-only field is not read from documents";

    EXPECT_FALSE(fields::fromDocument<sampleFields>(data, clock)) << "no id and no document id";
    // A required field of the wrong type counts as missing, so the whole record is refused.
    EXPECT_FALSE(fields::fromDocument<sampleFields>(Map{{"id", "i"}, {"label", 3}}, clock));
    const auto stamped = fields::fromDocument<sampleFields>(Map{{"id", "i"}, {"label", "L"}, {"stamp", Timestamp{5}}},
                                                            clock);
    // The count is still 1 from the first read. The two refused documents had no stamp either, so
    // a refusal must not touch the clock.
    EXPECT_EQ(clock.reads, 1) << "no clock read when nothing is missing";
    // Without the \"legacy\" key the derived value is false, not absent.
    EXPECT_EQ(stamped->derived, false);
}

TEST(FieldTableTest, DocumentsLeaveOutWhatTheTableSays)
{
    Sample s;
    s.id = QStringLiteral("i");
    s.label = QStringLiteral("L");
    s.derived = true;
    s.local = QStringLiteral("kept in JSON only");
    // Zero and a default stamp are still written, because their fields carry no omit flag. The
    // empty tags, false flag and absent optionals are left out by value, while derived and local
    // are left out although they are set.
    EXPECT_EQ(fields::toDocument<sampleFields>(s),
              (Map{{"id", "i"}, {"label", "L"}, {"count", 0}, {"stamp", Timestamp{}}}));

    s.note = QStringLiteral("n");
    s.tags = {QStringLiteral("t")};
    s.flagged = true;
    s.priority = TaskPriority::high;
    // Once they hold something, the omittable fields appear, and the enumeration is written as its
    // raw string.
    const Map written = fields::toDocument<sampleFields>(s);
    EXPECT_EQ(written.value(QStringLiteral("flagged"))->asBool(), true);
    EXPECT_EQ(*written.value(QStringLiteral("priority"))->asString(), "high");
    EXPECT_EQ(written.value(QStringLiteral("tags"))->asArray()->size(), 1u);
    EXPECT_EQ(fields::fromDocument<sampleFields>(written, Clock::system())->note, "n");
}

TEST(FieldTableTest, JsonRequiresEveryFieldThatIsNotOptionalAndNamesTheFirstMissing)
{
    Sample s;
    s.id = QStringLiteral("i");
    s.label = QStringLiteral("L");
    s.local = QStringLiteral("local");
    // Set on purpose: the equality below then shows that a field kept out of documents still
    // survives JSON.
    s.derived = false;
    const nlohmann::json json = fields::toJson<sampleFields>(s);
    EXPECT_FALSE(json.contains("note")) << "an absent optional is left out";
    EXPECT_EQ(fields::fromJson<sampleFields>(json), s);

    // Two required keys are removed, and flagged stands before local in the table, so the error
    // must name flagged.
    nlohmann::json missing = json;
    missing.erase("flagged");
    missing.erase("local");
    try {
        fields::fromJson<sampleFields>(missing);
        FAIL() << "decoded without required keys";
    } catch (const jsoncodec::DecodingError& e) {
        EXPECT_STREQ(e.what(), "missing key 'flagged'");
    }
    nlohmann::json mistyped = json;
    // JSON is stricter than documents here: a string in count throws, whereas the document reader
    // would fall back to 7.
    mistyped["count"] = "7";
    EXPECT_THROW(fields::fromJson<sampleFields>(mistyped), jsoncodec::DecodingError);
}

TEST(NewTaskTest, TheInputBarsTaskIsOpenNewAndInTheBoardsFirstColumnOfItsProject)
{
    const Timestamp now{1'700'000'000'000'000};
    NewTask typed{QStringLiteral("Call Ada"), now, QStringLiteral("09:30"), TaskPriority::high, std::nullopt,
                  QStringLiteral("p1"),       4};
    const MKTask task = typed.build(now);
    EXPECT_FALSE(task.id.isEmpty());
    // Each build makes a new id, so building the same input twice gives two distinct tasks.
    EXPECT_NE(typed.build(now).id, task.id);
    EXPECT_EQ(task.title, "Call Ada");
    EXPECT_EQ(task.dueTime, QString("09:30"));
    EXPECT_EQ(task.projectId, QString("p1"));
    // The column is not part of the typed input; build sets it because a project is given.
    EXPECT_EQ(task.kanbanColumn, QString("todo"));
    EXPECT_EQ(task.sortOrder, 4);
    EXPECT_EQ(task.createdAt, now);
    EXPECT_EQ(task.updatedAt, now);
    EXPECT_FALSE(task.isCompleted);
    EXPECT_FALSE(task.isDeleted);

    typed.projectId.reset();
    EXPECT_FALSE(typed.build(now).kanbanColumn) << "the Inbox has no board";
}
