#include "cloud/docdb/RowStream.h"

#include "cloud/docdb/ValueCodec.h"

#include <condition_variable>
#include <deque>
#include <malloc.h>
#include <map>
#include <mutex>
#include <thread>

namespace mk::docdb::rowStream {

namespace {

// Runs stepped and not yet taken at most: a caller slower than the file
// holds the stepping back instead of the whole collection waiting in memory.
constexpr size_t runsInFlight = 8;
constexpr int shapers = 2;

// Decodes rows into one run's records and shapes them.
class RunMaker {
public:
    RunMaker(const ResourcePath& collection, const RowSink::Shape& shape) : m_paths(collection), m_shape(shape)
    {
        m_records.reserve(size_t(runRows));
    }

    void add(QByteArrayView id, QByteArrayView data, qint64 version, qint64 createTime, qint64 updateTime)
    {
        QString text = QString::fromUtf8(id);
        ResourcePath path = m_paths.child(text);
        Result<Map> decoded = codec::decodeDocument(data, text);
        if (!decoded.ok()) {
            m_run.unreadable.emplace_back(std::move(path), decoded.error());
            return;
        }
        m_run.rows.emplace_back(std::move(text), version);
        m_records.push_back(DocumentRecord{std::move(path), std::move(*decoded), version,
                                           Timestamp::fromMicros(createTime), Timestamp::fromMicros(updateTime)});
    }

    bool empty() const { return m_run.rows.empty() && m_run.unreadable.empty(); }

    // The records are freed here, on the thread that made them.
    ShapedRun finish()
    {
        if (!m_records.empty()) {
            RowSink::Run run;
            run.reserve(m_records.size());
            for (const DocumentRecord& record : m_records)
                run.push_back(&record);
            m_run.shaped = m_shape(run);
        }
        m_records.clear();
        return std::exchange(m_run, {});
    }

private:
    const ResourcePath::Children m_paths;
    const RowSink::Shape& m_shape;
    std::vector<DocumentRecord> m_records;
    ShapedRun m_run;
};

// Rows as the storage held them, copied out of its buffers (which live only
// for the visit) into one allocation per run.
struct RawRun {
    struct Entry {
        qsizetype idAt = 0;
        qsizetype idSize = 0;
        qsizetype dataAt = 0;
        qsizetype dataSize = 0;
        qint64 version = 0;
        qint64 createTime = 0;
        qint64 updateTime = 0;
    };
    QByteArray bytes;
    std::vector<Entry> rows;
};

// The stepping thread fills raw runs; the shaping threads decode and shape
// them in any order; the caller's thread takes the shaped ones in the order
// filled and hands each raw run back to be filled again. The raw runs are
// made and freed by the stepping thread, and their number bounds what is
// under way.
class Pipeline {
public:
    Pipeline(DocumentStorage& storage, const ResourcePath& collection, const RowSink::Shape& shape)
        : m_storage(storage), m_collection(collection), m_shape(shape)
    {
    }

    Status run(const TakeRun& take)
    {
        std::vector<std::jthread> threads;
        threads.emplace_back([this] { step(); });
        for (int i = 0; i < shapers; ++i)
            threads.emplace_back([this] { shapeRuns(); });
        for (quint64 next = 0;; ++next) {
            std::pair<ShapedRun, RawRun> done;
            {
                std::unique_lock lock(m_mutex);
                m_shapedReady.wait(
                    lock, [&] { return m_shaped.contains(next) || (m_steppingDone && next == m_filledCount); });
                if (!m_shaped.contains(next))
                    break;
                done = std::move(m_shaped.extract(next).mapped());
            }
            take(done.first);
            {
                std::lock_guard lock(m_mutex);
                m_empty.push_back(std::move(done.second));
            }
            m_room.notify_one();
        }
        threads.clear();
        return m_stepError;
    }

private:
    void step()
    {
        std::vector<RawRun> made(runsInFlight);
        RawRun raw = std::move(made.back());
        made.pop_back();
        const auto handOver = [&] {
            std::unique_lock lock(m_mutex);
            m_filled.emplace_back(m_filledCount++, std::move(raw));
            m_filledReady.notify_one();
            if (!made.empty()) {
                raw = std::move(made.back());
                made.pop_back();
                return;
            }
            m_room.wait(lock, [&] { return !m_empty.empty(); });
            raw = std::move(m_empty.front());
            m_empty.pop_front();
        };
        Status error = m_storage.visitAll(m_collection.toString(), [&](const DocumentStorage::RowView& row) {
            RawRun::Entry entry{raw.bytes.size(), row.id.size(), 0, row.data.size(), row.version,
                                row.createTime,   row.updateTime};
            raw.bytes.append(row.id);
            entry.dataAt = raw.bytes.size();
            raw.bytes.append(row.data);
            raw.rows.push_back(entry);
            if (qsizetype(raw.rows.size()) == runRows)
                handOver();
            return true;
        });
        const size_t inUse = runsInFlight - made.size();
        std::unique_lock lock(m_mutex);
        if (!raw.rows.empty())
            m_filled.emplace_back(m_filledCount++, std::move(raw));
        else
            m_empty.push_back(std::move(raw));
        m_stepError = std::move(error);
        m_steppingDone = true;
        m_filledReady.notify_all();
        m_shapedReady.notify_one();
        // The raw runs go with this thread once the caller has taken them.
        m_room.wait(lock, [&] { return m_empty.size() == inUse; });
        m_empty.clear();
    }

    void shapeRuns()
    {
        RunMaker maker(m_collection, m_shape);
        for (;;) {
            std::pair<quint64, RawRun> filled;
            {
                std::unique_lock lock(m_mutex);
                m_filledReady.wait(lock, [&] { return !m_filled.empty() || m_steppingDone; });
                if (m_filled.empty()) {
                    const bool last = --m_shapersLeft == 0;
                    lock.unlock();
                    if (last)
                        giveBackFreedPages();
                    return;
                }
                filled = std::move(m_filled.front());
                m_filled.pop_front();
            }
            RawRun& raw = filled.second;
            const QByteArrayView bytes(raw.bytes);
            for (const RawRun::Entry& e : raw.rows)
                maker.add(bytes.sliced(e.idAt, e.idSize), bytes.sliced(e.dataAt, e.dataSize), e.version, e.createTime,
                          e.updateTime);
            ShapedRun shaped = maker.finish();
            // Emptied, its allocation kept for the next fill.
            raw.rows.clear();
            raw.bytes.resize(0);
            {
                std::lock_guard lock(m_mutex);
                m_shaped.emplace(filled.first, std::pair{std::move(shaped), std::move(raw)});
            }
            m_shapedReady.notify_one();
        }
    }

    // The shaping threads freed every field they decoded into arenas of
    // their own, which glibc keeps mapped after the threads are gone (a few
    // MB at 100k rows): the last one out hands those pages back, off the
    // caller's thread.
    static void giveBackFreedPages()
    {
#ifdef __GLIBC__
        malloc_trim(0);
#endif
    }

    DocumentStorage& m_storage;
    const ResourcePath& m_collection;
    const RowSink::Shape& m_shape;

    std::mutex m_mutex;
    std::condition_variable m_room;
    std::condition_variable m_filledReady;
    std::condition_variable m_shapedReady;
    std::deque<std::pair<quint64, RawRun>> m_filled;
    std::map<quint64, std::pair<ShapedRun, RawRun>> m_shaped;
    std::deque<RawRun> m_empty;
    quint64 m_filledCount = 0;
    int m_shapersLeft = shapers;
    bool m_steppingDone = false;
    Status m_stepError;
};

} // namespace

Status shapedHere(DocumentStorage& storage, const ResourcePath& collection, const RowSink::Shape& shape,
                  const TakeRun& take)
{
    RunMaker maker(collection, shape);
    qsizetype held = 0;
    Status error = storage.visitAll(collection.toString(), [&](const DocumentStorage::RowView& row) {
        maker.add(row.id, row.data, row.version, row.createTime, row.updateTime);
        if (++held == runRows) {
            held = 0;
            ShapedRun run = maker.finish();
            take(run);
        }
        return true;
    });
    if (!maker.empty()) {
        ShapedRun run = maker.finish();
        take(run);
    }
    return error;
}

Status shapedAside(DocumentStorage& storage, const ResourcePath& collection, const RowSink::Shape& shape,
                   const TakeRun& take)
{
    return Pipeline(storage, collection, shape).run(take);
}

} // namespace mk::docdb::rowStream
