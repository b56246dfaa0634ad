/*
 * Checks document values, the map that holds them and the binary codec that stores them. One
 * sample document feeds the typed readers, the round trip and the damaged-input test, which cuts
 * it short and alters its bytes. Equality is strict about type, while ordering, query equality and
 * index keys treat integers and doubles as one number line, and the tests pin down both sides. The
 * map is checked against std::map under random edits, because the decoder insists on ordered,
 * unique keys.
 */
#include "cloud/docdb/Value.h"
#include "cloud/docdb/ValueCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>

using namespace mk::docdb;
using mk::Timestamp;

namespace {

// Puts easily confused values side by side: integer 42, double 42.0 and a timestamp of 42
// microseconds. The raw bytes need their explicit length, since the leading zero would otherwise
// end the literal.
Map sample()
{
    return Map{
        {"null", nullptr},
        {"yes", true},
        {"int", 42},
        {"negative", qint64(-9'000'000'000'000'000'000)},
        {"double", 42.0},
        {"when", Timestamp::fromMicros(42)},
        {"title", QStringLiteral("Grüße 🌍")},
        {"raw", QByteArray("\x00\xff", 2)},
        {"tags", Array{1, 1.0, "1", Array{}, Map{}}},
        {"nested", Map{{"b", Map{{"c", -0.5}}}, {"a", Array{Timestamp::fromMicros(-1)}}}},
    };
}

} // namespace

TEST(Value, ReadersAreTypeStrict)
{
    const Map data = sample();
    EXPECT_EQ(data.value("int")->asInt(), 42);
    EXPECT_FALSE(data.value("int")->asDouble());
    EXPECT_FALSE(data.value("int")->asTimestamp());
    // asNumber is the lenient reader: it takes an integer too and widens it to double.
    EXPECT_EQ(data.value("int")->asNumber(), 42.0);
    EXPECT_EQ(data.value("double")->asDouble(), 42.0);
    EXPECT_FALSE(data.value("double")->asInt());
    EXPECT_EQ(data.value("when")->asTimestamp(), Timestamp::fromMicros(42));
    EXPECT_FALSE(data.value("when")->asInt());
    EXPECT_EQ(*data.value("title")->asString(), QStringLiteral("Grüße 🌍"));
    // The text and bytes readers return pointers, and a value of another type gives null.
    EXPECT_EQ(data.value("title")->asBytes(), nullptr);
    EXPECT_EQ(data.value("raw")->asString(), nullptr);
    EXPECT_FALSE(data.value("yes")->asInt());
    EXPECT_TRUE(data.value("null")->isNull());
    EXPECT_EQ(data.value("missing"), nullptr);
    EXPECT_NE(Value(1), Value(1.0));
    EXPECT_NE(Value(1), Value(Timestamp::fromMicros(1)));
    // Unlike plain doubles, two NaN values are equal here. The round-trip test below relies on
    // that.
    EXPECT_EQ(Value(std::nan("")), Value(std::nan("")));
}

TEST(Value, CodecRoundTripKeepsEveryType)
{
    const Map data = sample();
    const auto decoded = codec::decodeDocument(codec::encodeDocument(data));
    ASSERT_TRUE(decoded.ok()) << decoded.error().message.toStdString();
    EXPECT_EQ(*decoded, data);
    EXPECT_TRUE(decoded->value("int")->asInt());
    EXPECT_TRUE(decoded->value("double")->asDouble());
    EXPECT_TRUE(decoded->value("when")->asTimestamp());
    const auto& tags = *decoded->value("tags")->asArray();
    EXPECT_EQ(tags[0].type(), ValueType::integer);
    EXPECT_EQ(tags[1].type(), ValueType::doubleValue);

    // Covers both ends of the integer range, special doubles and payloads of length zero.
    for (const Value& v :
         {Value(std::numeric_limits<qint64>::min()), Value(std::numeric_limits<qint64>::max()), Value(-0.0),
          Value(std::numeric_limits<double>::infinity()), Value(std::nan("")), Value(QString()), Value(QByteArray())}) {
        const auto back = codec::decodeValue(codec::encodeValue(v));
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(*back, v);
    }
}

// Stored files and index keys rely on text being written exactly as
// QString::toUtf8 writes it, whatever shortcut the encoder takes.
TEST(Value, TextIsStoredAsQtUtf8)
{
    // A lone surrogate has no valid UTF-8 form, so the encoder must write the same substitute as
    // Qt. The last text has 100 characters but 200 bytes, which catches a length counted in
    // characters.
    const QString texts[] = {QString(),
                             QStringLiteral("plain ascii"),
                             QStringLiteral("Grüße 🌍"),
                             QString(QChar(0xd800)) + QStringLiteral("lone"),
                             QString(200, QLatin1Char('a')),
                             QString(100, QChar(0x00fc))};
    for (const QString& text : texts) {
        const QByteArray utf8 = text.toUtf8();
        // Starts non-empty to show that appendUtf8 adds to the buffer instead of replacing it.
        QByteArray appended("x");
        codec::appendUtf8(appended, text);
        EXPECT_EQ(appended, "x" + utf8);
        const QByteArray value = codec::encodeValue(text);
        EXPECT_TRUE(value.endsWith(utf8));
        // One tag byte, the length, then the text. Lengths below 128 fit one byte, so 11 ASCII
        // letters and spaces take 13 bytes, while 200 bytes of text take 1 + 2 + 200 = 203.
        EXPECT_EQ(value.size(), 1 + (utf8.size() < 128 ? 1 : 2) + utf8.size());
        const QByteArray doc = codec::encodeDocument(Map{{text, 1}});
        EXPECT_TRUE(doc.contains(utf8));
    }
}

// The decoder checks text for ASCII a word at a time: a non-ASCII character
// must be seen in any word and in the tail, and field names too.
TEST(Value, NonAsciiTextDecodesWhereverItStands)
{
    // The accented character takes two bytes, so the encoded text runs from 2 to 21 bytes. With
    // words of eight bytes that covers a tail alone as well as two full words and a tail.
    for (int length = 1; length <= 20; ++length) {
        for (int at = 0; at < length; ++at) {
            QString text(length, QLatin1Char('a'));
            text[at] = QChar(0x00e9);
            const auto value = codec::decodeValue(codec::encodeValue(text));
            ASSERT_TRUE(value.ok());
            EXPECT_EQ(*value->asString(), text) << length << " " << at;
            const auto doc = codec::decodeDocument(codec::encodeDocument(Map{{text, text}}));
            ASSERT_TRUE(doc.ok());
            ASSERT_EQ(doc->size(), 1u);
            EXPECT_EQ(doc->begin()->first, text);
            EXPECT_EQ(*doc->begin()->second.asString(), text);
        }
    }
}

TEST(Value, DecoderRefusesMalformedBytesWithAnError)
{
    const QByteArray good = codec::encodeDocument(sample());
    // Every truncation and a flipped byte at every position: never a crash,
    // and truncations are always detected.
    for (qsizetype n = 0; n < good.size(); ++n) {
        // Starts at n = 0, so empty input must be refused too.
        const auto r = codec::decodeDocument(good.left(n));
        ASSERT_FALSE(r.ok()) << n;
        EXPECT_EQ(r.error().code, ErrorCode::dataLoss);
    }
    for (qsizetype i = 0; i < good.size(); ++i) {
        QByteArray bad = good;
        // The altered byte may still give a valid document, for instance inside text, so the
        // result is ignored and only surviving the call counts.
        bad[i] = char(bad[i] ^ 0xa5);
        (void)codec::decodeDocument(bad);
    }
    // Lengths are passed explicitly because some cases contain zero bytes. The literals are split
    // around letters because a hex escape would swallow a following a or b as another digit.
    const QByteArray cases[] = {
        QByteArray("\x01\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 12), // varint overflow
        QByteArray("\x01\x01\x01"
                   "a"
                   "\x0c",
                   5), // unknown tag
        QByteArray("\x01\x02\x01"
                   "b"
                   "\x00\x01"
                   "a"
                   "\x00",
                   8), // keys out of order
        QByteArray("\x01\x02\x01"
                   "a"
                   "\x00\x01"
                   "a"
                   "\x00",
                   8), // a key repeated
        QByteArray("\x01\x01\x01"
                   "a"
                   "\x06\x02\xc3\x28",
                   8), // invalid UTF-8
        QByteArray("\x01\x01\x01"
                   "a"
                   "\x08\x7f",
                   6), // array longer than input
        QByteArray("\x01\x00\x00", 3), // trailing bytes
    };
    for (const auto& bytes : cases)
        EXPECT_FALSE(codec::decodeDocument(bytes).ok()) << bytes.toHex().toStdString();

    // Alternating 8, the array tag, and 1, its element count, nests 50,000 arrays. A decoder
    // recursing without a limit could run out of stack before it noticed the input ends.
    QByteArray deep(100000, char(8));
    for (qsizetype i = 1; i < deep.size(); i += 2)
        deep[i] = 1;
    EXPECT_FALSE(codec::decodeValue(deep).ok());
}

TEST(Value, CrossTypeOrder)
{
    // Strictly ascending, so no two entries may compare equal: 1 is listed but 1.0 is not. NaN
    // comes before the other numbers, and integers and doubles are mixed by value.
    const Value ordered[] = {
        nullptr, false, true, std::nan(""),    -1.5,    1,        1.5,         2,     Timestamp::fromMicros(0),
        "",      "a",   "b",  QByteArray("a"), Array{}, Array{1}, Array{1, 2}, Map{}, Map{{"a", 1}}};
    const size_t n = std::size(ordered);
    // Goes through both directions of each pair, and through each value against itself, which must
    // not come out as less.
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            EXPECT_EQ(compareValues(ordered[i], ordered[j]) < 0, i < j) << i << " vs " << j;
    EXPECT_TRUE(queryEquals(Value(1), Value(1.0)));
    EXPECT_EQ(codec::encodeIndexKey(Value(3)), codec::encodeIndexKey(Value(3.0)));
    // Numbers inside arrays and maps share keys in the same way, and negative zero shares the key
    // of zero.
    EXPECT_EQ(codec::encodeIndexKey(Array{3, Map{{"x", 0}}}), codec::encodeIndexKey(Array{3.0, Map{{"x", -0.0}}}));
    EXPECT_NE(codec::encodeIndexKey(Value(3)), codec::encodeIndexKey(Value(3.5)));
    EXPECT_EQ(compareValues(Value(qint64(1) << 60), Value(std::ldexp(1.0, 60))), 0);
    // A double cannot hold 2^60 + 1 and would round it to 2^60, so a comparison that converted the
    // integer to double would wrongly find them equal.
    EXPECT_GT(compareValues(Value((qint64(1) << 60) + 1), Value(std::ldexp(1.0, 60))), 0);
}

// Random edits applied to a document's fields and to std::map side by side:
// the fields must stay in the same key order with the same values, lookups
// must agree whichever kind of key they take, and encoding must not care
// how the fields were put together.
TEST(Value, MapKeepsKeyOrderThroughEdits)
{
    // Includes prefixes, pairs differing only in case, the empty key and characters outside ASCII
    // and Latin-1, where a wrong comparison would show up as a different order.
    const QString keys[] = {"a", "ab", "B", "b", "title", "Title", "é", "z", "😀", "", "a.b", "zz"};
    // The fixed seed repeats the same edits on each run, so the round and step printed on failure
    // can be found again.
    std::mt19937 random(17);
    for (int round = 0; round < 40; ++round) {
        Map map;
        std::map<QString, Value> expected;
        for (int step = 0; step < 60; ++step) {
            // With 12 keys and 60 steps, edits keep hitting keys already present or already
            // erased, where the insertion calls differ.
            const QString& key = keys[random() % std::size(keys)];
            const Value value = qint64(random() % 5);
            switch (random() % 6) {
            case 0:
                map[key] = value;
                expected[key] = value;
                break;
            // emplace keeps the value already there and returns false, while insert_or_assign
            // below replaces it. The flag must match std::map in both.
            case 1: EXPECT_EQ(map.emplace(key, value).second, expected.emplace(key, value).second); break;
            case 2:
                EXPECT_EQ(map.insert_or_assign(key, value).second, expected.insert_or_assign(key, value).second);
                break;
            case 3: EXPECT_EQ(map.erase(key), expected.erase(key)); break;
            case 4:
                // The end iterator must not be erased, hence the check. std::map erases by key,
                // which does nothing when the key is absent.
                if (auto it = map.find(key); it != map.end())
                    map.erase(it);
                expected.erase(key);
                break;
            default: EXPECT_EQ(map.try_emplace(key, value).second, expected.try_emplace(key, value).second); break;
            }
            // Given both end iterators, std::equal also fails when the sizes differ.
            ASSERT_TRUE(
                std::equal(map.begin(), map.end(), expected.begin(), expected.end(),
                           [](const auto& a, const auto& b) { return a.first == b.first && a.second == b.second; }))
                << round << "/" << step;
        }
        for (const QString& key : keys) {
            const auto it = expected.find(key);
            const Value* byString = map.value(key);
            ASSERT_EQ(byString != nullptr, it != expected.end()) << key.toStdString();
            if (byString) {
                EXPECT_EQ(*byString, it->second);
            }
            // Latin-1 turns the emoji into another character, so such a key is skipped. For the
            // others both lookups must return the same pointer, meaning the same element and not
            // merely an equal one.
            if (QString::fromLatin1(key.toLatin1()) == key) {
                EXPECT_EQ(map.value(QLatin1StringView(key.toLatin1())), byString);
            }
        }
        const Map rebuilt(expected.begin(), expected.end());
        EXPECT_EQ(rebuilt, map);
        const auto decoded = codec::decodeDocument(codec::encodeDocument(map));
        ASSERT_TRUE(decoded.ok());
        EXPECT_EQ(*decoded, map);
    }
    // Written in any order, or twice (the first wins, as std::map has it).
    const Map shuffled{{"z", 1}, {"a", 2}, {"é", 3}, {"a", 4}, {"B", 5}};
    // Four entries for the five written above: the second a is dropped and its first value, 2,
    // stays.
    const Map sorted{{"B", 5}, {"a", 2}, {"z", 1}, {"é", 3}};
    EXPECT_EQ(shuffled, sorted);
    EXPECT_EQ(codec::encodeDocument(shuffled), codec::encodeDocument(sorted));
    // at throws for a missing key, where value returns null.
    EXPECT_THROW((void)shuffled.at("missing"), std::out_of_range);
}
