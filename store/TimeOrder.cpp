#include "store/TimeOrder.h"

#include <algorithm>
#include <array>

namespace mk {

namespace {

// A task's place boiled down to numbers for the comparing fallback: keys
// side by side instead of each task's pointer to its time text. The time
// text's first eight UTF-16 units, four to a number, zeros after its end;
// equal heads of different texts fall back to the text.
struct TimeOrderKey {
    qint64 day = 0;
    bool untimed = false;
    quint64 head[2] = {0, 0};
    qint64 sortOrder = 0;
    quint32 index = 0;
    const MKTask* task = nullptr;

    TimeOrderKey(const MKTask* t, qint64 dayKey, size_t at) : day(dayKey), index(quint32(at)), task(t)
    {
        untimed = !t->dueTime.has_value();
        if (untimed) {
            sortOrder = t->sortOrder;
            return;
        }
        const QString& time = *t->dueTime;
        for (qsizetype i = 0; i < std::min<qsizetype>(time.size(), 8); ++i)
            head[i / 4] |= quint64(time[i].unicode()) << (48 - 16 * (i % 4));
    }

    friend bool operator<(const TimeOrderKey& a, const TimeOrderKey& b)
    {
        if (a.day != b.day)
            return a.day < b.day;
        if (a.untimed != b.untimed)
            return b.untimed;
        if (a.untimed) {
            if (a.sortOrder != b.sortOrder)
                return a.sortOrder < b.sortOrder;
        } else if (a.head[0] != b.head[0] || a.head[1] != b.head[1]) {
            return a.head[0] != b.head[0] ? a.head[0] < b.head[0] : a.head[1] < b.head[1];
        } else if (const QString& x = *a.task->dueTime, &y = *b.task->dueTime;
                   (x.size() > 8 || y.size() > 8 || x.size() != y.size()) && x != y) {
            return x < y;
        }
        return a.index < b.index;
    }
};

// Stable counting sort of `from` into `to` by the bucket `bucketOf` gives.
template <typename Entry, typename BucketOf>
void countingSort(const std::vector<Entry>& from, std::vector<Entry>& to, size_t buckets, BucketOf bucketOf)
{
    std::vector<size_t> start(buckets + 1, 0);
    for (const Entry& e : from)
        ++start[bucketOf(e) + 1];
    for (size_t b = 1; b <= buckets; ++b)
        start[b] += start[b - 1];
    to.resize(from.size());
    for (const Entry& e : from)
        to[start[bucketOf(e)]++] = e;
}

} // namespace

// Texts of the shape "HH:mm" sort as the numbers their digits make.
int TimeOrder::clockOf(const MKTask& task)
{
    if (!task.dueTime)
        return kUntimed;
    const QString& time = *task.dueTime;
    if (time.size() != 5 || time[2] != QLatin1Char(':'))
        return kOtherShape;
    int value = 0;
    for (int i : {0, 1, 3, 4}) {
        const char16_t c = time[i].unicode();
        if (c < u'0' || c > u'9')
            return kOtherShape;
        value = value * 10 + (c - u'0');
    }
    return value;
}

void TimeOrder::add(const MKTask* task, qint64 day, int clock, qint64 sortOrder)
{
    Entry e;
    e.task = task;
    e.day = day;
    e.untimed = clock == kUntimed;
    if (day < 0 || day >= m_dayCount || clock == kOtherShape)
        m_countable = false;
    e.rank = e.untimed ? quint64(sortOrder) ^ (quint64(1) << 63) : quint64(clock);
    m_entries.push_back(e);
}

TaskRefs TimeOrder::sorted()
{
    if (!m_countable)
        return sortedByComparing();
    // Least significant byte of the rank first, each pass stable, bytes
    // every entry shares skipped; the group last.
    std::array<std::array<size_t, 256>, 8> seen{};
    for (const Entry& e : m_entries)
        for (int b = 0; b < 8; ++b)
            ++seen[b][(e.rank >> (8 * b)) & 0xff];
    std::vector<Entry> scratch;
    for (int b = 0; b < 8; ++b) {
        const int shift = 8 * b;
        if (std::find(seen[b].begin(), seen[b].end(), m_entries.size()) != seen[b].end())
            continue;
        countingSort(m_entries, scratch, 256, [shift](const Entry& e) { return size_t((e.rank >> shift) & 0xff); });
        m_entries.swap(scratch);
    }
    countingSort(m_entries, scratch, size_t(m_dayCount) * 2,
                 [](const Entry& e) { return size_t(e.day) * 2 + (e.untimed ? 1 : 0); });
    TaskRefs out;
    out.reserve(scratch.size());
    for (const Entry& e : scratch)
        out.push_back(e.task);
    return out;
}

TaskRefs TimeOrder::sortedByComparing() const
{
    std::vector<TimeOrderKey> keyed;
    keyed.reserve(m_entries.size());
    for (size_t i = 0; i < m_entries.size(); ++i)
        keyed.emplace_back(m_entries[i].task, m_entries[i].day, i);
    std::sort(keyed.begin(), keyed.end());
    TaskRefs out;
    out.reserve(keyed.size());
    for (const TimeOrderKey& k : keyed)
        out.push_back(k.task);
    return out;
}

} // namespace mk
