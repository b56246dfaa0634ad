// Staging a commit: each document's previous state read with as few reads as
// the batch allows, the mutations applied in memory, and the result judged by
// the rules before anything of it counts.
#include "cloud/docdb/EngineInternal.h"

#include "cloud/docdb/DocumentStorage.h"
#include "cloud/docdb/ValueCodec.h"

namespace mk::docdb {

const Engine::Target* Engine::completeViewLocked(QStringView collection) const
{
    if (m_targets.empty())
        return nullptr;
    const QString key = collection.toString();
    for (auto it = m_targetsByPath.constFind(key); it != m_targetsByPath.cend() && it.key() == key; ++it) {
        const Target& t = *m_targets.at(*it);
        // Without filters or an order every document of the collection
        // matches, so the live result holds the whole collection as stored.
        if (!t.isDocument && !t.isRows && t.query.filters.empty() && t.query.orderBy.empty())
            return &t;
    }
    return nullptr;
}

Status Engine::resolveBeforeLocked(std::vector<Change>& changes)
{
    const auto setBefore = [](Change& c, std::shared_ptr<const DocumentRecord> record) {
        c.before = std::move(record);
        c.after = c.before;
    };
    const auto loadOne = [&](Change& c) -> Status {
        auto loaded = loadLocked(c.path);
        if (!loaded.ok())
            return loaded.error();
        setBefore(c, std::move(*loaded));
        return std::nullopt;
    };
    const auto fromView = [&](const Target& view, Change& c) -> Status {
        auto held = view.held(c.path.lastSegment());
        // A document the view left out because it does not decode is not
        // absent: it is read, which fails, so no write replaces its bytes.
        if (!held && m_reportedUnreadable.contains(c.path.toString()))
            return loadOne(c);
        setBefore(c, std::move(held));
        return std::nullopt;
    };
    // A single write reads its document directly: a probe or a scan would
    // cost as much as the read.
    if (changes.size() == 1) {
        if (const Target* view = completeViewLocked(changes.front().path.parentString()))
            return fromView(*view, changes.front());
        return loadOne(changes.front());
    }

    // The batch's documents by collection, in the order first met.
    QHash<QStringView, std::vector<size_t>> byCollection;
    std::vector<QStringView> order;
    for (size_t i = 0; i < changes.size(); ++i) {
        const QStringView collection = changes[i].path.parentString();
        auto& group = byCollection[collection];
        if (group.empty())
            order.push_back(collection);
        group.push_back(i);
    }
    for (const QStringView collection : order) {
        const std::vector<size_t>& group = byCollection[collection];
        // A collection somebody listens to whole is in memory already.
        if (const Target* view = completeViewLocked(collection)) {
            for (size_t i : group)
                if (auto err = fromView(*view, changes[i]))
                    return err;
            continue;
        }
        // A batch that fills a new collection need not read each document's
        // previous state: one probe shows there is none, and the write
        // transaction keeps it so.
        auto has = m_storage->hasDocuments(collection);
        if (!has.ok())
            return has.error();
        if (!*has)
            continue;
        std::vector<bool> found(group.size(), false);
        if (group.size() >= kScanBatchMin) {
            // Many documents of one collection: one pass over their id range
            // reads them in storage order, several times cheaper per document
            // than a lookup each, unless the range is mostly other documents.
            std::vector<QByteArray> ids;
            ids.reserve(group.size());
            QHash<QByteArrayView, size_t> wanted;
            wanted.reserve(qsizetype(group.size()));
            for (size_t k = 0; k < group.size(); ++k) {
                ids.push_back(changes[group[k]].path.lastSegmentView().toUtf8());
                wanted.insert(ids.back(), k);
            }
            // Byte order, as SQLite's binary collation compares ids.
            const auto [first, last] = std::minmax_element(ids.begin(), ids.end());
            std::optional<Error> damage;
            const qsizetype budget = qsizetype(group.size()) * 4 + 64;
            qsizetype scanned = 0;
            bool interrupted = false;
            auto err = m_storage->scan(collection, *first, *last, [&](const DocumentStorage::RowView& row) {
                if (++scanned > budget) {
                    interrupted = true;
                    return false;
                }
                const auto hit = wanted.constFind(row.id);
                if (hit == wanted.constEnd())
                    return true;
                const size_t k = *hit;
                Change& c = changes[group[k]];
                auto data = codec::decodeDocument(row.data);
                if (!data.ok()) {
                    damage = damaged(c.path, data.error());
                    return false;
                }
                setBefore(c, std::make_shared<DocumentRecord>(DocumentRecord{c.path, std::move(*data), row.version,
                                                                             Timestamp::fromMicros(row.createTime),
                                                                             Timestamp::fromMicros(row.updateTime)}));
                found[k] = true;
                return true;
            });
            if (damage)
                return damage;
            if (err)
                return err;
            // A finished pass also proves which documents are missing; an
            // interrupted one leaves the rest to single reads.
            if (!interrupted)
                continue;
        }
        for (size_t k = 0; k < group.size(); ++k)
            if (!found[k])
                if (auto err = loadOne(changes[group[k]]))
                    return err;
    }
    return std::nullopt;
}

Status Engine::stageLocked(const Access& access, std::vector<Mutation>& mutations,
                           const std::vector<ReadVersion>& reads, bool* conflict, Timestamp now, qint64 version,
                           std::vector<Change>& changes, QHash<QStringView, size_t>& changeIndex,
                           const QHash<QString, std::shared_ptr<const DocumentRecord>>* earlier)
{
    if (conflict) {
        bool changed = m_faultHooks && m_faultHooks->takeTransactionRetry();
        for (const ReadVersion& read : reads) {
            auto current = loadLocked(read.path);
            if (!current.ok())
                return current.error();
            // The caller may see what it read before anything about it is
            // compared: a conflict would otherwise tell whether another
            // user's document exists, and at which version.
            const bool readable = readableLocked(access, RuleOperation::get, *current, read.path);
            if (read.version == ReadVersion::kRefused) {
                // Refused then: only a document the caller may now read has
                // changed for it.
                changed = changed || readable;
                continue;
            }
            if (!readable)
                return Error::permissionDenied();
            if ((*current ? (*current)->version : 0) != read.version)
                changed = true;
        }
        if (changed) {
            *conflict = true;
            return Error::aborted(QStringLiteral("A document the transaction read changed before it committed."));
        }
    }

    // Apply every mutation in memory first; nothing is written unless all of
    // them apply, and nothing is committed unless all are allowed.
    changes.reserve(mutations.size());
    // Each document's change by its path: one past its index, so that the
    // zero a lookup inserts means "not in the batch yet" and a path is hashed
    // once. Keyed by views of the changes' paths, which outlive the map.
    changeIndex.reserve(qsizetype(mutations.size()));
    // Every document the batch touches gets its change first, so that the
    // previous states can be fetched together (see resolveBeforeLocked).
    std::vector<size_t> slotOf;
    slotOf.reserve(mutations.size());
    for (Mutation& m : mutations) {
        size_t& slot = changeIndex[m.path.toString()];
        if (!slot) {
            changes.push_back({m.path, nullptr, nullptr});
            slot = changes.size();
        }
        slotOf.push_back(slot);
    }
    if (auto err = resolveBeforeLocked(changes))
        return err;
    if (earlier && !earlier->isEmpty()) {
        // Listeners' live results do not hold the group's earlier commits
        // yet; their documents are known here.
        for (Change& c : changes)
            if (auto it = earlier->constFind(c.path.toString()); it != earlier->constEnd())
                c.before = c.after = *it;
    }
    for (size_t i = 0; i < mutations.size(); ++i) {
        Mutation& m = mutations[i];
        const size_t slot = slotOf[i];
        Change& change = changes[slot - 1];
        (m.kind == Mutation::Kind::remove ? change.removes : change.writes) = true;
        // The data moves into the new document; the path and kind stay.
        // What a write cannot do to a document (update a missing one, nest
        // too deeply once merged) tells what is stored: only a caller that
        // may read it hears why, any other is refused as the rules would.
        const auto refusedUnlessReadable = [&](Error error) -> Error {
            if (access.admin || readableLocked(access, RuleOperation::get, change.before, change.path))
                return error;
            return Error::permissionDenied();
        };
        auto applied = applyMutation(change.after ? &change.after->data : nullptr, std::move(m), now);
        if (!applied.ok())
            return refusedUnlessReadable(applied.error());
        // The change holds the path from here on; letting the mutation's
        // go now, while it is in cache, spares a cold pass at the end.
        m.path = ResourcePath();
        if (!*applied) {
            change.after.reset();
            continue;
        }
        if (codec::depthOf(**applied) > codec::maxDepth)
            return refusedUnlessReadable(Error::invalidArgument(
                QStringLiteral("The document %1 nests too deeply.").arg(change.path.toString())));
        const Timestamp created = change.after ? change.after->createTime : now;
        change.after = std::make_shared<DocumentRecord>(
            DocumentRecord{change.path, std::move(**applied), version, created, now});
    }
    return std::nullopt;
}

Status Engine::judgeLocked(const Access& access, std::vector<Change>& changes,
                           const QHash<QStringView, size_t>& changeIndex,
                           const std::function<Status(Change&)>& accepted)
{
    // Rules see each document before and after the whole batch, and read
    // other documents as the batch leaves them. A document of the batch is
    // answered from memory, or, once written and let go (see `accepted`),
    // read back from the transaction, which then holds its final state.
    // Documents outside the batch stay as they are while it is judged, so
    // each is read and decoded once however many rules ask for it (a
    // shared tree's rules ask for its information at every document).
    LoadedDocuments outside;
    const auto readOutside = [&](const ResourcePath& p) { return loadOnceLocked(outside, p); };
    const std::function<std::optional<Map>(const ResourcePath&)> lookup =
        [&](const ResourcePath& p) -> std::optional<Map> {
        if (auto it = changeIndex.constFind(p.toString()); it != changeIndex.constEnd() && !changes[*it - 1].released) {
            const auto& after = changes[*it - 1].after;
            return after ? std::optional<Map>(after->data) : std::nullopt;
        }
        if (changeIndex.contains(p.toString())) {
            auto r = loadLocked(p);
            if (!r.ok() || !*r)
                return std::nullopt;
            return (*r)->data;
        }
        return readOutside(p);
    };
    // The state before the batch: a document of the batch keeps its earlier
    // record (never let go), any other is read before the batch touches it,
    // which only the batch's own documents do.
    const std::function<std::optional<Map>(const ResourcePath&)> lookupBefore =
        [&](const ResourcePath& p) -> std::optional<Map> {
        if (auto it = changeIndex.constFind(p.toString()); it != changeIndex.constEnd()) {
            const auto& before = changes[*it - 1].before;
            return before ? std::optional<Map>(before->data) : std::nullopt;
        }
        return readOutside(p);
    };
    for (Change& c : changes) {
        if (!access.admin) {
            const Map* oldData = c.before ? &c.before->data : nullptr;
            const Map* newData = c.after ? &c.after->data : nullptr;
            if ((c.removes &&
                 !allowedLocked(access, RuleOperation::remove, c.path, oldData, newData, lookup, lookupBefore)) ||
                (c.writes && !allowedLocked(access, c.before ? RuleOperation::update : RuleOperation::create, c.path,
                                            oldData, newData, lookup, lookupBefore)))
                return Error::permissionDenied();
        }
        if (c.after) {
            codec::encodeDocumentInto(m_encoded, c.after->data);
            if (m_encoded.size() > kMaxDocumentBytes)
                return Error::documentTooLarge(c.path.toString(), m_encoded.size(), kMaxDocumentBytes);
        }
        if (auto err = accepted(c))
            return err;
    }
    return std::nullopt;
}

} // namespace mk::docdb
