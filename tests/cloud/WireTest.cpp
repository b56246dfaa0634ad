// The JSON form documents, writes and queries travel in between the server
// and remote clients: every type survives the trip, and malformed input is
// an error, never a crash or a silently different value.
#include "cloud/docdb/Wire.h"
#include "support/ParamNames.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace mk::docdb;
using json = nlohmann::json;
using mk::Timestamp;

TEST(Wire, EveryValueTypeComesBackAsItWent)
{
    // The entries are chosen to tempt the format into mistakes. JSON has no NaN or infinity, a 2.0
    // could come back as an integer, and the text and the inner map use the keys i and m, which
    // are also type tags. Field operations such as increment must travel as well as plain values.
    const Map data{{"int", std::numeric_limits<qint64>::min()},
                   {"integral double", 2.0},
                   {"nan", std::numeric_limits<double>::quiet_NaN()},
                   {"inf", -std::numeric_limits<double>::infinity()},
                   {"when", Timestamp::fromMicros(-5)},
                   {"text", QStringLiteral("{\"i\": 1} ünïcode 🎉")},
                   {"bytes", QByteArray("\x00\xff", 2)},
                   {"none", nullptr},
                   {"list", Array{true, Array{}, Map{}}},
                   {"map", Map{{"m", Map{{"i", 1}}}}},
                   {"inc", FieldValue::increment(2.5)},
                   {"union", FieldValue::arrayUnion({1, "x"})},
                   {"gone", FieldValue::deleteField()},
                   {"now", FieldValue::serverTimestamp()}};
    // Through text, as on the socket.
    const auto back = wire::toMap(json::parse(wire::fromMap(data).dump()));
    ASSERT_TRUE(back.ok()) << back.error().toString().toStdString();
    EXPECT_EQ(*back, data);
    EXPECT_EQ(back->value("integral double")->type(), ValueType::doubleValue);
}

namespace {

struct MalformedCase {
    // Used both to print a failing row and to build the name of its test.
    QString name;
    std::string json;
};

// Each string is well-formed JSON, so json::parse accepts it and the refusal must come from toMap.
// The large integer is 2^64 - 1, about twice what a qint64 can hold.
const MalformedCase malformedValues[] = {
    {"bare number", R"({"x": 1})"},
    {"int as text", R"({"x": {"i": "1"}})"},
    {"int too large", R"({"x": {"i": 18446744073709551615}})"},
    {"double as word", R"({"x": {"d": "lots"}})"},
    {"bytes not base64", R"({"x": {"y": "!!"}})"},
    {"two tags", R"({"x": {"i": 1, "d": 1.0}})"},
    {"unknown tag", R"({"x": {"q": 1}})"},
    {"unknown sentinel", R"({"x": {"$": "explode"}})"},
    {"increment of text", R"({"x": {"$": "increment", "v": ["a"]}})"},
    {"map not an object", R"({"x": {"m": [1]}})"},
    {"too deep", "{\"x\": " + std::string(100, '[') + std::string(100, ']') + "}"},
};

MK_PRINT_ROW_AS(MalformedCase, name)

class WireMalformedTest : public ::testing::TestWithParam<MalformedCase> {};

} // namespace

TEST_P(WireMalformedTest, IsRefusedWithAnError)
{
    const auto decoded = wire::toMap(json::parse(GetParam().json));
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error().code, ErrorCode::invalidArgument);
}

// gtest allows only letters, digits and underscores in these names, while the row names contain
// spaces, so they go through paramName together with the index.
INSTANTIATE_TEST_SUITE_P(Values, WireMalformedTest, ::testing::ValuesIn(malformedValues),
                         [](const ::testing::TestParamInfo<MalformedCase>& param) {
                             return mk::test::paramName(param.index, param.param.name);
                         });

TEST(Wire, ADeliveryThatDoesNotFitTheListIsRefused)
{
    const auto a = std::make_shared<const DocumentRecord>(DocumentRecord{ResourcePath::parse("c/a"), {}, 1, {}, {}});
    const std::vector<DocumentSnapshot> previous{DocumentSnapshot(a)};
    // Describes b entering the list: old is -1 as it had no place before, and new is its index
    // afterwards. With a at 0, b goes to 1 and the count becomes 2.
    const json addB = {
        {"type", "added"},
        {"doc", {{"path", "c/b"}, {"data", json::object()}, {"version", 2}, {"created", 0}, {"updated", 0}}},
        {"old", -1},
        {"new", 1}};
    // Index 0 exists but holds c/a, not c/z. The count of 0 used with it below would be right
    // after a removal, so the path is what has to give the mismatch away.
    const json removeWrong = {{"type", "removed"}, {"doc", {{"path", "c/z"}}}, {"old", 0}, {"new", -1}};

    const auto fits = wire::applyDelivery(previous, {{"count", 2}, {"changes", json::array({addB})}});
    ASSERT_TRUE(fits.ok()) << fits.error().toString().toStdString();
    EXPECT_EQ(fits->ids(), (QStringList{"a", "b"}));

    // Each delivery is applied to the same one-document list, which is const and so not changed by
    // the one before. The wrong count says 3 where 1 + 1 gives 2, and the third case places b at
    // index 9, far past the end.
    const json misfits[] = {
        {{"count", 3}, {"changes", json::array({addB})}}, // wrong count
        {{"count", 0}, {"changes", json::array({removeWrong})}}, // removes a document not there
        {{"count", 1}, {"changes", json::array({{{"type", "added"}, {"doc", addB["doc"]}, {"old", -1}, {"new", 9}}})}},
        {{"changes", json::array()}}, // no count
    };
    for (const json& m : misfits)
        EXPECT_FALSE(wire::applyDelivery(previous, m).ok()) << m.dump();
}
