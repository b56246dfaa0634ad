#include "store/ListShift.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace mk;

namespace {

QStringList numbered(int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << QStringLiteral("item %1").arg(i);
    return out;
}

} // namespace

// Every place of lists of several lengths, from either side, edited as
// QList's own insert and removeAt would; then a run of edits near the front
// that uses up the free room there and makes the list grow.
TEST(ListShiftTest, EditsAsQListDoesAtEveryPlace)
{
    for (int n : {0, 1, 2, 3, 8, 33}) {
        for (int at = 0; at <= n; ++at) {
            QStringList shifted = numbered(n);
            QStringList expected = shifted;
            ListShift::insert(shifted, at, QStringLiteral("new"));
            expected.insert(at, QStringLiteral("new"));
            EXPECT_EQ(shifted, expected) << "insert at " << at << " of " << n;
            if (at == n)
                continue;
            shifted = numbered(n);
            expected = shifted;
            ListShift::remove(shifted, at);
            expected.removeAt(at);
            EXPECT_EQ(shifted, expected) << "remove at " << at << " of " << n;
        }
    }
    QStringList shifted = numbered(10);
    QStringList expected = shifted;
    for (int i = 0; i < 300; ++i) {
        const qsizetype at = (i * 7) % (shifted.size() / 3 + 1);
        ListShift::insert(shifted, at, QString::number(i));
        expected.insert(at, QString::number(i));
        if (i % 3 == 0) {
            ListShift::remove(shifted, at / 2);
            expected.removeAt(at / 2);
        }
    }
    EXPECT_EQ(shifted, expected);
}

// A copy shared with a reader keeps what it held.
TEST(ListShiftTest, LeavesASharedCopyAlone)
{
    QStringList list = numbered(6);
    const QStringList held = list;
    ListShift::insert(list, 1, QStringLiteral("new"));
    ListShift::remove(list, 2);
    EXPECT_EQ(held, numbered(6));
    EXPECT_EQ(list, (QStringList{"item 0", "new", "item 2", "item 3", "item 4", "item 5"}));
}
