/*
 * Checks that publish() stores a value and emits the change signal only when the new value differs
 * from the held one, for lists, optionals and maps. Each Holder keeps its value and counts its
 * signals.
 */
#include "store/Published.h"

#include "Records.h"

#include <QMap>
#include <gtest/gtest.h>
#include <optional>

using namespace mk;

namespace {

// Stands in for a part: counts its change signal.
template <typename T>
struct Holder {
    // Starts as an empty list, map or optional, so setting an empty value first is no change.
    T field{};
    int emitted = 0;
    void changed() { ++emitted; }
    // Returns what publish() reports: true when the value was replaced and changed() ran.
    bool set(T value) { return publish(this, field, std::move(value), &Holder::changed); }
};

} // namespace

TEST(PublishedTest, EmitsOnlyWhenTheValueReallyChanges)
{
    Holder<QList<MKTask>> tasks;
    const MKTask a = test::makeTask("a", "A", Timestamp{1'000'000});
    MKTask edited = a;
    edited.title = QStringLiteral("A again");

    EXPECT_FALSE(tasks.set({})) << "empty stays empty";
    EXPECT_TRUE(tasks.set({a}));
    EXPECT_FALSE(tasks.set({a})) << "an equal list decoded afresh";
    EXPECT_TRUE(tasks.set({edited})) << "one field of one record";
    EXPECT_EQ(tasks.emitted, 2);
    EXPECT_EQ(tasks.field, QList<MKTask>{edited});
}

TEST(PublishedTest, OptionalsAndMapsCompareByValue)
{
    Holder<std::optional<QString>> error;
    EXPECT_TRUE(error.set(QStringLiteral("refused")));
    EXPECT_FALSE(error.set(QStringLiteral("refused")));
    EXPECT_TRUE(error.set(std::nullopt));
    EXPECT_FALSE(error.set(std::nullopt));
    // Four calls but two signals: setting the text, then clearing it.
    EXPECT_EQ(error.emitted, 2);

    Holder<QMap<QString, QList<MKTask>>> shared;
    const MKTask t = test::makeTask("t", "T", Timestamp{2'000'000});
    EXPECT_TRUE(shared.set({{"p", {t}}}));
    EXPECT_FALSE(shared.set({{"p", {t}}}));
    EXPECT_TRUE(shared.set({{"p", {t}}, {"q", {}}})) << "a new key, even with an empty list";
    EXPECT_EQ(shared.emitted, 2);
}
