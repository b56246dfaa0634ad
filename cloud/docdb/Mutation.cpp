/*
 * Checks a mutation and works out the document it leads to. validateMutation has to pass first,
 * since applyMutation parses update paths again without looking for errors. applyMutation builds
 * the new document in a local copy, so a failure halfway leaves the caller's document as it was.
 * Plain values are written first, while sentinels are queued as transforms with their paths and
 * resolved by applyTransform at the end.
 */
#include "cloud/docdb/Mutation.h"

#include "cloud/docdb/FieldPath.h"
#include "cloud/docdb/ValueCodec.h"

#include <limits>

namespace mk::docdb {

namespace {

struct Transform {
    FieldPath path;
    Sentinel sentinel;
};

Error sentinelInArray()
{
    return Error::invalidArgument(QStringLiteral("Field values such as increment() cannot be used inside arrays."));
}

Error misplacedDelete()
{
    return Error::invalidArgument(
        QStringLiteral("deleteField() can only be used at the top level of update() or in set() with merge."));
}

// Recurses through maps only; array elements and a sentinel's own operands are put to
// containsSentinel instead. For {b: [increment(1)]} the map leads to b, whose array holds a
// sentinel, so the value is refused.
Status checkArrayHasNoSentinel(const Value& v)
{
    if (const auto* s = v.asSentinel(); s && s->operands)
        for (const auto& e : *s->operands)
            if (e.containsSentinel())
                return sentinelInArray();
    if (const auto* a = v.asArray())
        for (const auto& e : *a)
            if (e.containsSentinel())
                return sentinelInArray();
    if (const auto* m = v.asMap())
        for (const auto& [k, e] : *m)
            if (auto err = checkArrayHasNoSentinel(e))
                return err;
    return std::nullopt;
}

// Walks a value whose sentinels become transforms at their paths; what is left
// is the plain value to store. A delete sentinel is only allowed where the
// caller says so.
Result<Value> strip(const Value& v, const FieldPath& at, std::vector<Transform>& transforms)
{
    if (const auto* s = v.asSentinel()) {
        if (s->kind == Sentinel::Kind::deleteField)
            return misplacedDelete();
        transforms.push_back({at, *s});
        // Only a placeholder: the map branch below drops it, and update queues its top-level
        // sentinels before calling strip.
        return Value();
    }
    if (const auto* a = v.asArray()) {
        for (const auto& e : *a)
            if (e.containsSentinel())
                return sentinelInArray();
        return v;
    }
    if (const auto* m = v.asMap()) {
        if (!v.containsSentinel())
            return v;
        Map out;
        for (const auto& [key, e] : *m) {
            auto r = strip(e, at.child(key), transforms);
            if (!r.ok())
                return r.error();
            // The key stays absent until its transform writes it. {n: increment(1)} therefore
            // leaves an empty map here, and n is added later.
            if (!e.isSentinel())
                out.emplace(key, std::move(r.value()));
        }
        return Value(std::move(out));
    }
    return v;
}

// Merge: every leaf of the data (a non-map value, an empty map or a sentinel)
// is written at its path; maps along the way merge.
Status mergeInto(Map& target, const Map& data, const FieldPath& at, std::vector<Transform>& transforms)
{
    for (const auto& [key, v] : data) {
        const FieldPath path = at.child(key);
        if (const auto* s = v.asSentinel()) {
            if (s->kind == Sentinel::Kind::deleteField)
                removeValueAt(target, path);
            else
                transforms.push_back({path, *s});
        } else if (const auto* m = v.asMap(); m && !m->empty()) {
            // A missing or non-map value in the way gives place to an empty map. With a = 5
            // stored, merging {a: {b: 1}} leaves a = {b: 1}.
            if (!valueAt(target, path) || !valueAt(target, path)->asMap())
                setValueAt(target, path, Map{});
            if (auto err = mergeInto(target, *m, path, transforms))
                return err;
        } else {
            // An empty map lands here too, so merging {a: {}} over a = {x: 1} leaves a empty.
            if (auto err = checkArrayHasNoSentinel(v))
                return err;
            setValueAt(target, path, v);
        }
    }
    return std::nullopt;
}

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 out;
    // A sum overflows only when both numbers have the same sign, so the sign of b tells which
    // limit was passed: the maximum plus 1 stays the maximum.
    if (__builtin_add_overflow(a, b, &out))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return out;
}

void applyTransform(Map& doc, const Transform& t, Timestamp now)
{
    // Points into doc, so each case finishes its result in a value of its own before setValueAt
    // changes the document.
    const Value* current = valueAt(doc, t.path);
    switch (t.sentinel.kind) {
    case Sentinel::Kind::serverTimestamp: setValueAt(doc, t.path, now); return;
    case Sentinel::Kind::increment: {
        const Value& by = t.sentinel.operands->front();
        Value result = by; // a missing or non-numeric field counts as zero
        if (current && current->isNumber()) {
            // Two integers stay an integer and saturate; otherwise the sum is floating point, as 5
            // + 0.5 = 5.5.
            if (current->asInt() && by.asInt())
                result = saturatingAdd(*current->asInt(), *by.asInt());
            else
                result = *current->asNumber() + *by.asNumber();
        }
        setValueAt(doc, t.path, std::move(result));
        return;
    }
    case Sentinel::Kind::arrayUnion: {
        Array out = current && current->asArray() ? *current->asArray() : Array{};
        // Searching the growing result also drops repeats among the operands, but repeats already
        // stored remain: [1, 1] with [2, 2] gives [1, 1, 2].
        for (const auto& e : *t.sentinel.operands)
            if (std::find(out.begin(), out.end(), e) == out.end())
                out.push_back(e);
        setValueAt(doc, t.path, std::move(out));
        return;
    }
    case Sentinel::Kind::arrayRemove: {
        Array out = current && current->asArray() ? *current->asArray() : Array{};
        const Array& gone = *t.sentinel.operands;
        // Removes every occurrence, so [1, 2, 1] without 1 is [2]. A missing or non-array field
        // ends up as an empty array.
        std::erase_if(out, [&](const Value& e) { return std::find(gone.begin(), gone.end(), e) != gone.end(); });
        setValueAt(doc, t.path, std::move(out));
        return;
    }
    case Sentinel::Kind::deleteField: removeValueAt(doc, t.path); return;
    }
}

} // namespace

Status validateMutation(const Mutation& m)
{
    if (!m.path.isValid())
        return *m.path.error();
    if (!m.path.isDocument())
        return Error::invalidArgument(QStringLiteral("Not a document path: %1").arg(m.path.toString()));
    for (const auto& [key, v] : m.data) {
        // An update's key is parsed as a path, whereas a set's key is taken as one field name and
        // only has to be non-empty.
        if (m.kind == Mutation::Kind::update) {
            auto path = FieldPath::parse(key);
            if (!path.ok())
                return path.error();
        } else if (key.isEmpty()) {
            return Error::invalidArgument(QStringLiteral("A field name must not be empty."));
        }
        if (const auto* s = v.asSentinel(); s && s->kind == Sentinel::Kind::increment) {
            if (!s->operands || s->operands->size() != 1 || !s->operands->front().isNumber())
                return Error::invalidArgument(QStringLiteral("increment() needs a number."));
        }
        if (auto err = checkArrayHasNoSentinel(v))
            return err;
    }
    if (codec::depthOf(m.data) > codec::maxDepth)
        return Error::invalidArgument(QStringLiteral("The document nests too deeply."));
    return std::nullopt;
}

namespace {

bool hasSentinel(const Map& data)
{
    for (const auto& [k, v] : data)
        if (v.containsSentinel())
            return true;
    return false;
}

} // namespace

Result<std::optional<Map>> applyMutation(const Map* current, Mutation&& m, Timestamp now)
{
    std::vector<Transform> transforms;
    Map doc;
    switch (m.kind) {
    // current is not looked at, so removing a missing document succeeds as well.
    case Mutation::Kind::remove: return std::optional<Map>();
    case Mutation::Kind::set:
        if (m.merge) {
            if (current)
                doc = *current;
            if (auto err = mergeInto(doc, m.data, FieldPath(), transforms))
                return *err;
        } else if (!hasSentinel(m.data)) {
            doc = std::move(m.data);
        } else {
            // The document starts from the new data alone, so increments count from zero: with n =
            // 5 stored, increment(2) gives 2 here but 7 in a merge or an update.
            auto stripped = strip(Value(m.data), FieldPath(), transforms);
            if (!stripped.ok())
                return stripped.error();
            doc = std::move(*stripped.value().asMap());
        }
        break;
    case Mutation::Kind::update:
        if (!current)
            return Error::notFound(QStringLiteral("No document to update: %1").arg(m.path.toString()));
        doc = *current;
        for (const auto& [key, v] : m.data) {
            const FieldPath path = *FieldPath::parse(key);
            // Handled before strip, which refuses a delete; one nested inside a map value still
            // reaches strip and fails.
            if (const auto* s = v.asSentinel()) {
                if (s->kind == Sentinel::Kind::deleteField)
                    removeValueAt(doc, path);
                else
                    transforms.push_back({path, *s});
                continue;
            }
            auto stripped = strip(v, path, transforms);
            if (!stripped.ok())
                return stripped.error();
            // Replaces the whole value at the path. With a = {c: 2} stored, updating a to {b: 1}
            // drops c, where a merge would keep it.
            setValueAt(doc, path, std::move(stripped.value()));
        }
        break;
    }
    // Runs after all plain writes, whatever the order of the keys: an update of a to {n: 1}
    // together with a.n to increment(2) gives a.n = 3.
    for (const auto& t : transforms)
        applyTransform(doc, t, now);
    return std::optional<Map>(std::move(doc));
}

} // namespace mk::docdb
