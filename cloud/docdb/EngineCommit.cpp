// The commit pipeline: one storage transaction for one commit or a group of
// them, each staged in memory, judged by the rules, written, and announced
// once the storage has committed.
#include "cloud/docdb/EngineInternal.h"

#include "cloud/docdb/DocumentStorage.h"
#include "cloud/docdb/ValueCodec.h"

namespace mk::docdb {

namespace {

// A kept write sent behind one of its device's that is not applied yet: it
// must not overtake it, and goes again once that one is in.
Error waitsForEarlierWrite()
{
    return Error::aborted(QStringLiteral("An earlier write from this device has not been applied yet; it goes first."));
}

} // namespace

Status Engine::writeChangeLocked(const Change& c, qint64 version, bool encoded)
{
    const QStringView collection = c.path.parentString();
    const QStringView id = c.path.lastSegmentView();
    Status err;
    if (c.after) {
        if (!encoded)
            codec::encodeDocumentInto(m_encoded, c.after->data);
        err = m_storage->put(collection, id, m_encoded, c.after->version, c.after->createTime.micros,
                             c.after->updateTime.micros);
    } else if (c.before) {
        err = m_storage->remove(collection, id, version);
    }
    if (!err)
        err = writeIndexLocked(collection, id, c.before ? &c.before->data : nullptr,
                               c.after ? &c.after->data : nullptr);
    return err;
}

Status Engine::readLastVersionLocked()
{
    if (m_lastVersionRead)
        return std::nullopt;
    auto newest = m_storage->lastVersion();
    if (!newest.ok())
        return newest.error();
    m_lastVersion = std::max(m_lastVersion, *newest);
    m_lastVersionRead = true;
    return std::nullopt;
}

std::optional<CommitNotice> Engine::noticeForLocked(const Access& access, Timestamp now,
                                                    const std::vector<Change>& changes) const
{
    if (!m_commitObserver || access.admin || !access.caller ||
        std::none_of(changes.begin(), changes.end(), [&](const Change& c) { return m_commitWants(c.path); }))
        return std::nullopt;
    CommitNotice notice{*access.caller, now, {}};
    notice.changes.reserve(changes.size());
    return notice;
}

void Engine::finishCommitLocked(qint64 version, std::vector<Change>& changes, std::optional<CommitNotice> notice,
                                bool announce)
{
    // On a shared storage a commit that wrote nothing left no sequence in
    // the change log: another process may commit under that number next,
    // and this engine must not take it as already heard.
    const bool wrote = std::any_of(changes.begin(), changes.end(), [](const Change& c) { return c.before || c.after; });
    if (wrote || !m_storage->isShared())
        m_lastVersion = version;
    if (announce) {
        std::erase_if(changes, [](const Change& c) { return !c.before && !c.after; });
        announceLocked(changes);
    }
    if (notice)
        m_commitObserver(std::move(*notice));
}

Status Engine::commit(const Access& access, std::vector<Mutation> mutations, const std::vector<ReadVersion>& reads,
                      bool* conflict, const std::optional<KeptWrite>& kept)
{
    std::vector<CommitRequest> alone(1);
    CommitRequest& r = alone.front();
    r.access = access;
    r.mutations = std::move(mutations);
    r.reads = reads;
    r.transaction = conflict != nullptr;
    r.kept = kept;
    commitGroup(alone);
    if (conflict && r.conflict)
        *conflict = true;
    return r.status;
}

void Engine::commitGroup(std::vector<CommitRequest>& requests)
{
    for (CommitRequest& r : requests)
        for (const Mutation& m : r.mutations)
            if (!r.status)
                r.status = validateMutation(m);
    std::lock_guard lock(m_mutex);
    commitLocked(requests);
}

void Engine::commitLocked(std::vector<CommitRequest>& requests)
{
    // A caller refused everything, or a test's fault, is answered without
    // touching the storage.
    bool any = false;
    for (CommitRequest& r : requests) {
        if (r.status)
            continue;
        if (!r.access.admin && !r.access.caller)
            r.status = Error::permissionDenied();
        else if (auto fault = m_faultHooks ? m_faultHooks->takeCommitFault(r.mutations) : std::nullopt)
            r.status = fault;
        else
            any = true;
    }
    if (!any)
        return;

    struct Staged {
        size_t request = 0;
        qint64 version = 0;
        std::vector<Change> changes;
        std::optional<CommitNotice> notice;
    };
    std::vector<Staged> staged;
    // Rolls the transaction back: a failure of the storage itself fails
    // every commit not refused on its own grounds.
    const auto failAll = [&](const Error& error) {
        if (m_inTransaction)
            m_storage->rollback();
        m_inTransaction = false;
        for (CommitRequest& r : requests)
            if (!r.status && !r.conflict)
                r.status = error;
        for (const Staged& s : staged)
            requests[s.request].status = error;
    };
    // Everything from the first read to the last write happens inside one
    // storage transaction: reads see a stable state, they skip the file
    // locking each read would take on its own, and on a server many commits
    // cost the round trips of one.
    if (auto err = m_storage->begin())
        return failAll(*err);
    m_inTransaction = true;
    if (auto err = syncSharedLocked())
        return failAll(*err);
    if (auto err = readLastVersionLocked())
        return failAll(*err);

    const Timestamp now = m_clock.now();
    const bool announce = !m_targets.empty();
    // Alone in its transaction, a commit writes each document as soon as its
    // writes are allowed, in the same pass, and any refusal rolls the whole
    // transaction back; without listeners nothing needs the documents after
    // they are written, so each is let go at once, while it is still in
    // cache. In a group a refusal must leave the others' writes standing, so
    // each commit is judged whole before any of it is written.
    const bool alone = requests.size() == 1;
    // The sequence the last staged commit took.
    qint64 version = m_lastVersion;
    // The newest record of each document an earlier commit of the group left.
    QHash<QString, std::shared_ptr<const DocumentRecord>> earlier;
    for (size_t i = 0; i < requests.size(); ++i) {
        CommitRequest& r = requests[i];
        if (r.status)
            continue;
        if (r.kept) {
            auto records = m_storage->keptWriteRecords(*r.kept);
            if (!records.ok())
                return failAll(records.error());
            const KeptWriteState state = judgeKeptWrite(*r.kept, *records);
            if (state.idReused)
                qWarning("docdb: write %lld of a device came with other content than the write applied under that id "
                         "before; it is taken as a new write",
                         static_cast<long long>(r.kept->sequence));
            // A repeat succeeds as it did the first time, applying nothing:
            // its answer was lost.
            if (state.applied)
                continue;
            if (!state.afterApplied) {
                r.status = waitsForEarlierWrite();
                if (alone)
                    return failAll(*r.status);
                continue;
            }
        }
        Staged s{i, version + 1, {}, std::nullopt};
        QHash<QStringView, size_t> changeIndex;
        r.status = stageLocked(r.access, r.mutations, r.reads, r.transaction ? &r.conflict : nullptr, now, s.version,
                               s.changes, changeIndex, alone ? nullptr : &earlier);
        if (r.status) {
            if (alone)
                return failAll(*r.status);
            continue;
        }
        s.notice = noticeForLocked(r.access, now, s.changes);
        bool wrote = false;
        Status storageError;
        const auto write = [&](Change& c) -> Status {
            // Judged just now when alone: the encoding is still at hand.
            if (auto err = writeChangeLocked(c, s.version, alone)) {
                storageError = err;
                return err;
            }
            if (c.before || c.after) {
                if (s.notice)
                    s.notice->changes.push_back({c.path, c.before, c.after});
                if (!alone)
                    earlier.insert(c.path.toString(), c.after);
                wrote = true;
            }
            if (alone && !announce) {
                // The earlier record stays: later rules may ask for it.
                c.after.reset();
                c.released = true;
            }
            return std::nullopt;
        };
        if (alone) {
            r.status = judgeLocked(r.access, s.changes, changeIndex, write);
            if (r.status)
                return failAll(*r.status);
        } else {
            r.status = judgeLocked(r.access, s.changes, changeIndex, [](Change&) { return Status(); });
            if (r.status)
                continue;
            for (Change& c : s.changes)
                if (write(c))
                    return failAll(*storageError);
        }
        if (r.kept)
            if (auto err = m_storage->recordKeptWrite(*r.kept))
                return failAll(*err);
        // A commit that wrote nothing takes no sequence of its own.
        if (wrote || !m_storage->isShared())
            version = s.version;
        staged.push_back(std::move(s));
    }
    if (auto err = m_storage->commit())
        return failAll(*err);
    m_inTransaction = false;
    for (Staged& s : staged)
        finishCommitLocked(s.version, s.changes, std::move(s.notice), announce);
}

} // namespace mk::docdb
