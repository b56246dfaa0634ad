/*
 * Runs the same three checks over every type in Records: document form and back, JSON text and
 * back, and JSON decoding with one key missing. Samples supplies each type's name and records, and
 * GoogleTest's typed tests instantiate the checks per type. A new record type needs both a Samples
 * specialisation and an entry in Records.
 */
#include "RecordSamples.h"

#include <gtest/gtest.h>
#include <string>

using namespace mk;
using namespace mk::test;

namespace {

// Each record's fullest and barest sample.
template <typename T>
struct Samples;

// The barest record must come last in all(), because the missing-key test takes its keys from
// last().
template <>
struct Samples<MKTask> {
    static constexpr const char* name = "Task";
    static QList<MKTask> all() { return {fullTask(), minimalTask()}; }
};
template <>
struct Samples<Project> {
    static constexpr const char* name = "Project";
    static QList<Project> all() { return {fullProject(), minimalProject()}; }
};
template <>
struct Samples<TaskTemplate> {
    static constexpr const char* name = "Template";
    static QList<TaskTemplate> all() { return {fullTemplate(), minimalTemplate()}; }
};
template <>
struct Samples<MKNote> {
    static constexpr const char* name = "Note";
    static QList<MKNote> all() { return {fullNote(), minimalNote()}; }
};
template <>
struct Samples<FriendRequest> {
    static constexpr const char* name = "FriendRequest";
    static QList<FriendRequest> all() { return {fullFriendRequest(), minimalFriendRequest()}; }
};
template <>
struct Samples<SharedProjectMember> {
    static constexpr const char* name = "SharedProjectMember";
    static QList<SharedProjectMember> all() { return {member("u1", true), member("u2", false)}; }
};

// GoogleTest calls GetName for each type, so test names end in Task or Project instead of an
// index.
struct RecordNames {
    template <typename T>
    static std::string GetName(int)
    {
        return Samples<T>::name;
    }
};

template <typename T>
class RecordRoundTrip : public ::testing::Test {
};

using Records = ::testing::Types<MKTask, Project, TaskTemplate, MKNote, FriendRequest, SharedProjectMember>;
TYPED_TEST_SUITE(RecordRoundTrip, Records, RecordNames);

TYPED_TEST(RecordRoundTrip, DocumentFormGivesTheRecordBackAtFullPrecision)
{
    for (const TypeParam& record : Samples<TypeParam>::all()) {
        const auto back = TypeParam::from(record.toFirestoreData());
        ASSERT_TRUE(back) << ::testing::PrintToString(record);
        EXPECT_EQ(*back, record);
    }
}

// Going through dump() and parse() tests the actual text, not just the JSON object in memory.
TYPED_TEST(RecordRoundTrip, JsonTextGivesTheRecordBack)
{
    for (const TypeParam& record : Samples<TypeParam>::all())
        EXPECT_EQ(TypeParam::fromJson(nlohmann::json::parse(record.toJson().dump())), record);
}

TYPED_TEST(RecordRoundTrip, JsonDecodingRequiresEveryKeyTheBarestRecordWrites)
{
    const nlohmann::json barest = Samples<TypeParam>::all().last().toJson();
    // With an empty object the loop below would pass without checking anything.
    ASSERT_FALSE(barest.empty());
    for (const auto& [key, value] : barest.items()) {
        // Each round starts from a fresh copy, so exactly one key is missing at a time.
        nlohmann::json missing = barest;
        missing.erase(key);
        EXPECT_THROW(TypeParam::fromJson(missing), jsoncodec::DecodingError) << key;
    }
}

} // namespace
