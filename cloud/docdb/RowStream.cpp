#include "cloud/docdb/RowStream.h"

#include "cloud/docdb/ValueCodec.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace mk::docdb::rowStream {

namespace {

// Batches filled and not yet taken at most: a caller slower than the file
// holds the stepping back instead of the whole collection waiting in memory.
constexpr size_t batchesInFlight = 8;

Row decodeRow(const ResourcePath::Children& paths, QByteArrayView id, QByteArrayView data, qint64 version,
              qint64 createTime, qint64 updateTime)
{
    QString text = QString::fromUtf8(id);
    ResourcePath path = paths.child(text);
    Result<Map> decoded = codec::decodeDocument(data, text);
    return Row{std::move(text), std::move(path), std::move(decoded), version, createTime, updateTime};
}

// Rows as the storage held them, copied out of its buffers (which live only
// for the visit) into one allocation per batch.
struct RawBatch {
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

// The stepping thread fills batches; the caller's thread decodes and takes
// them in the order filled, then hands each emptied batch back to be filled
// again: the buffers stay allocated and each is freed by the thread that
// made it.
class Pipeline {
public:
    Pipeline(DocumentStorage& storage, const ResourcePath& collection)
        : m_storage(storage), m_collection(collection), m_paths(collection)
    {
    }

    Status run(const Take& take)
    {
        std::jthread stepper([this] { step(); });
        for (;;) {
            RawBatch batch;
            {
                std::unique_lock lock(m_mutex);
                m_filledReady.wait(lock, [&] { return !m_filled.empty() || m_steppingDone; });
                if (m_filled.empty())
                    break;
                batch = std::move(m_filled.front());
                m_filled.pop_front();
            }
            const QByteArrayView bytes(batch.bytes);
            for (const RawBatch::Entry& e : batch.rows) {
                Row row = decodeRow(m_paths, bytes.sliced(e.idAt, e.idSize), bytes.sliced(e.dataAt, e.dataSize),
                                    e.version, e.createTime, e.updateTime);
                take(row);
            }
            batch.rows.clear();
            batch.bytes.clear();
            {
                std::lock_guard lock(m_mutex);
                m_empty.push_back(std::move(batch));
            }
            m_room.notify_one();
        }
        stepper.join();
        return m_stepError;
    }

private:
    void step()
    {
        // Every batch is made here, so the caller's thread frees none of them.
        std::vector<RawBatch> made(batchesInFlight);
        RawBatch batch = std::move(made.back());
        made.pop_back();
        const auto handOver = [&] {
            std::unique_lock lock(m_mutex);
            m_filled.push_back(std::move(batch));
            m_filledReady.notify_one();
            if (!made.empty()) {
                batch = std::move(made.back());
                made.pop_back();
                return;
            }
            m_room.wait(lock, [&] { return !m_empty.empty(); });
            batch = std::move(m_empty.front());
            m_empty.pop_front();
        };
        Status error = m_storage.visitAll(m_collection.toString(), [&](const DocumentStorage::RowView& row) {
            RawBatch::Entry entry{batch.bytes.size(), row.id.size(), 0, row.data.size(), row.version,
                                  row.createTime,     row.updateTime};
            batch.bytes.append(row.id);
            entry.dataAt = batch.bytes.size();
            batch.bytes.append(row.data);
            batch.rows.push_back(entry);
            if (qsizetype(batch.rows.size()) == batchRows)
                handOver();
            return true;
        });
        const size_t inUse = batchesInFlight - made.size();
        std::unique_lock lock(m_mutex);
        if (!batch.rows.empty())
            m_filled.push_back(std::move(batch));
        else
            m_empty.push_back(std::move(batch));
        m_stepError = std::move(error);
        m_steppingDone = true;
        m_filledReady.notify_one();
        // The batches go with this thread once the caller has emptied them.
        m_room.wait(lock, [&] { return m_empty.size() == inUse; });
        m_empty.clear();
    }

    DocumentStorage& m_storage;
    const ResourcePath& m_collection;
    const ResourcePath::Children m_paths;

    std::mutex m_mutex;
    std::condition_variable m_room;
    std::condition_variable m_filledReady;
    std::deque<RawBatch> m_filled;
    std::deque<RawBatch> m_empty;
    bool m_steppingDone = false;
    Status m_stepError;
};

} // namespace

Status decodedHere(DocumentStorage& storage, const ResourcePath& collection, const Take& take)
{
    const ResourcePath::Children paths(collection);
    return storage.visitAll(collection.toString(), [&](const DocumentStorage::RowView& row) {
        Row decoded = decodeRow(paths, row.id, row.data, row.version, row.createTime, row.updateTime);
        take(decoded);
        return true;
    });
}

Status steppedAside(DocumentStorage& storage, const ResourcePath& collection, const Take& take)
{
    return Pipeline(storage, collection).run(take);
}

} // namespace mk::docdb::rowStream
