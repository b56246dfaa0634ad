/*
 * Turns values, field maps, writes, queries, snapshots and errors into nlohmann JSON and back. The
 * from functions build JSON from the program's types; their to counterparts check the shape of
 * what arrives and answer a malformed message with an invalidArgument error, passed up unchanged
 * from the innermost failure. Values carry their type in the JSON: null, booleans, strings and
 * arrays stand bare, while the rest sit in small objects with a marker key, read by one recursive
 * decoder that carries its depth along. A query result travels either as a full list of documents
 * or as a count with changes, which applyDelivery replays on the list the receiver already holds.
 */
#include "cloud/docdb/Wire.h"

#include "cloud/docdb/ValueCodec.h"

#include <cmath>
#include <limits>

namespace mk::docdb::wire {

using json = nlohmann::json;

namespace {

Error bad(const QString& what)
{
    return Error::invalidArgument(QStringLiteral("Malformed message: %1").arg(what));
}

std::string utf8(const QString& s)
{
    return s.toStdString();
}

// The JSON must already be known to hold a string, because get_ref throws on another type; callers
// test the type first.
QString text(const json& j)
{
    return QString::fromStdString(j.get_ref<const std::string&>());
}

// Indexed by the numeric value of the sentinel's kind in fromValue, so the order must follow that
// enum. The decoder compares against its own literals, so a changed name has to change there too.
const char* const sentinelNames[] = {"increment", "arrayUnion", "arrayRemove", "serverTimestamp", "deleteField"};

// Declared ahead because maps and arrays decode their children through it, and it decodes nested
// containers through them.
Result<Value> decode(const json& j, int depth);

// Takes the bare object of fields, without the "m" wrapper. The depth is that of this map itself
// and its children get one more, so the test stops the recursion before a container beyond the
// limit is entered. The first child that fails ends the whole map.
Result<Map> decodeMap(const json& j, int depth)
{
    if (!j.is_object())
        return bad(QStringLiteral("a map must be an object"));
    if (depth > codec::maxDepth)
        return bad(QStringLiteral("values nest too deeply"));
    Map out;
    for (auto it = j.begin(); it != j.end(); ++it) {
        auto v = decode(it.value(), depth + 1);
        if (!v.ok())
            return v.error();
        out.insert_or_assign(QString::fromStdString(it.key()), std::move(*v));
    }
    return out;
}

// Callers have already checked that the JSON is an array. It also reads the operands of sentinels,
// which thereby count towards the nesting limit.
Result<Array> decodeArray(const json& j, int depth)
{
    if (depth > codec::maxDepth)
        return bad(QStringLiteral("values nest too deeply"));
    Array out;
    for (const json& e : j) {
        auto v = decode(e, depth + 1);
        if (!v.ok())
            return v.error();
        out.push_back(std::move(*v));
    }
    return out;
}

// The inverse of fromValue. Forms that need no marker are answered in the switch; only objects go
// on to the tests below it, so each of those may look up keys. The key is tested with contains
// before it is read, since indexing a const JSON object by a missing key is undefined in this
// library.
Result<Value> decode(const json& j, int depth)
{
    switch (j.type()) {
    case json::value_t::null: return Value();
    case json::value_t::boolean: return Value(j.get<bool>());
    case json::value_t::string: return Value(text(j));
    case json::value_t::array: {
        auto a = decodeArray(j, depth);
        if (!a.ok())
            return a.error();
        return Value(std::move(*a));
    }
    case json::value_t::object: break;
    // A bare 3 would not tell whether the integer 3 or the double 3.0 was meant, so it is refused
    // rather than guessed.
    default: return bad(QStringLiteral("a bare number has no type; use {\"i\": …} or {\"d\": …}"));
    }
    if (j.size() == 1 && j.contains("i") && j["i"].is_number_integer()) {
        // The parser stores non-negative numbers as unsigned. Without this test
        // 9223372036854775808, one above the largest qint64, would turn negative in the conversion
        // below.
        if (j["i"].is_number_unsigned() && j["i"].get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
            return bad(QStringLiteral("integer out of range"));
        return Value(j["i"].get<qint64>());
    }
    // Any JSON number is taken here, so {"d": 3} gives the double 3.0. JSON has no literal for NaN
    // or the infinities, hence the three strings.
    if (j.size() == 1 && j.contains("d")) {
        const json& d = j["d"];
        if (d.is_number())
            return Value(d.get<double>());
        if (d == "NaN")
            return Value(std::numeric_limits<double>::quiet_NaN());
        if (d == "Infinity")
            return Value(std::numeric_limits<double>::infinity());
        if (d == "-Infinity")
            return Value(-std::numeric_limits<double>::infinity());
        return bad(QStringLiteral("a double must be a number"));
    }
    // A negative count of microseconds is held as signed, and so is one put into the JSON from a
    // qint64 without being parsed from text.
    if (j.size() == 1 && j.contains("t") && j["t"].is_number_integer() && !j["t"].is_number_unsigned())
        return Value(Timestamp::fromMicros(j["t"].get<qint64>()));
    // The parser holds {"t": 1} as unsigned, so it lands here. A count above the qint64 range
    // matches neither branch and ends as an unknown value form.
    if (j.size() == 1 && j.contains("t") && j["t"].is_number_unsigned() &&
        j["t"].get<quint64>() <= quint64(std::numeric_limits<qint64>::max()))
        return Value(Timestamp::fromMicros(qint64(j["t"].get<quint64>())));
    if (j.size() == 1 && j.contains("y") && j["y"].is_string()) {
        // Without the abort option Qt skips characters outside the base64 alphabet and returns
        // whatever is left, so damaged bytes would pass as good ones.
        const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(j["y"].get<std::string>()),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return bad(QStringLiteral("bytes must be base64"));
        return Value(*decoded);
    }
    // The wrapper keeps a map's own field names apart from the markers: {"m": {"i": {"i": 5}}} is
    // a map with a field "i", while {"i": 5} is an integer. It adds no level of its own, so the
    // depth is handed on unchanged.
    if (j.size() == 1 && j.contains("m")) {
        auto m = decodeMap(j["m"], depth);
        if (!m.ok())
            return m.error();
        return Value(std::move(*m));
    }
    if (j.contains("$") && j["$"].is_string() && j.size() <= 2) {
        const std::string kind = j["$"].get<std::string>();
        // Stays empty when "v" is absent, so a missing list and an empty one mean the same to the
        // tests below.
        Array operands;
        if (j.contains("v")) {
            if (!j["v"].is_array())
                return bad(QStringLiteral("sentinel operands must be an array"));
            auto a = decodeArray(j["v"], depth);
            if (!a.ok())
                return a.error();
            operands = std::move(*a);
        }
        // The operand's own type picks the kind of increment: {"i": 2} adds an integer, {"d": 0.5}
        // a double. A wrong number of operands, or one that is not a number, falls through to the
        // unknown sentinel error.
        if (kind == "increment" && operands.size() == 1 && operands.front().isNumber())
            return operands.front().asInt() ? FieldValue::increment(*operands.front().asInt())
                                            : FieldValue::increment(*operands.front().asDouble());
        if (kind == "arrayUnion")
            return FieldValue::arrayUnion(std::move(operands));
        if (kind == "arrayRemove")
            return FieldValue::arrayRemove(std::move(operands));
        if (kind == "serverTimestamp" && operands.empty())
            return FieldValue::serverTimestamp();
        if (kind == "deleteField" && operands.empty())
            return FieldValue::deleteField();
        return bad(QStringLiteral("unknown sentinel"));
    }
    return bad(QStringLiteral("unknown value form"));
}

// Accepts a path to a collection or a document alike; the caller checks which of them it needs.
// Success also proves that the JSON is an object, which callers rely on when they look up further
// keys. A path that does not parse returns the parser's own error.
Result<ResourcePath> pathFrom(const json& j, const char* key)
{
    if (!j.is_object() || !j.contains(key) || !j[key].is_string())
        return bad(QStringLiteral("\"%1\" must be a path").arg(QLatin1String(key)));
    ResourcePath path = ResourcePath::parse(text(j[key]));
    if (!path.isValid())
        return *path.error();
    return path;
}

// Names travel as a list rather than joined text, so ["a.b"] is one name with a dot in it and
// ["a", "b"] is two nested names.
Result<FieldPath> fieldFrom(const json& j)
{
    if (!j.is_array() || j.empty())
        return bad(QStringLiteral("a field path must be a list of names"));
    QStringList segments;
    for (const json& s : j) {
        if (!s.is_string() || s.get_ref<const std::string&>().empty())
            return bad(QStringLiteral("a field path must be a list of names"));
        segments << text(s);
    }
    return FieldPath(segments);
}

json fromField(const FieldPath& f)
{
    json out = json::array();
    for (const QString& s : f.segments())
        out.push_back(utf8(s));
    return out;
}

// A missing key, a value that is not an integer (5.0 counts as a double) and one above the qint64
// range all give none. A caller for which absence is allowed has to test for the key itself, as
// toQuery does for the limit.
std::optional<qint64> intFrom(const json& j, const char* key)
{
    if (!j.contains(key) || !j[key].is_number_integer())
        return std::nullopt;
    if (j[key].is_number_unsigned() && j[key].get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return j[key].get<qint64>();
}

} // namespace

// Every form written here must have its reader in decode. The recursion has no depth limit of its
// own and goes as deep as the value does.
json fromValue(const Value& value)
{
    switch (value.type()) {
    case ValueType::null: return nullptr;
    case ValueType::boolean: return *value.asBool();
    // A braced list of pairs that each start with a string becomes a JSON object in this library,
    // here {"i": 5} for the integer 5.
    case ValueType::integer: return json{{"i", *value.asInt()}};
    case ValueType::doubleValue: {
        const double d = *value.asDouble();
        // The library writes NaN and infinities as null when it prints numbers, which would lose
        // both the value and its type.
        if (std::isnan(d))
            return json{{"d", "NaN"}};
        if (std::isinf(d))
            return json{{"d", d > 0 ? "Infinity" : "-Infinity"}};
        return json{{"d", d}};
    }
    case ValueType::timestamp: return json{{"t", value.asTimestamp()->micros}};
    case ValueType::string: return utf8(*value.asString());
    case ValueType::bytes: return json{{"y", value.asBytes()->toBase64().toStdString()}};
    case ValueType::array: {
        json out = json::array();
        for (const Value& e : *value.asArray())
            out.push_back(fromValue(e));
        return out;
    }
    case ValueType::map: return json{{"m", fromMap(*value.asMap())}};
    case ValueType::sentinel: {
        const Sentinel& s = *value.asSentinel();
        json out{{"$", sentinelNames[int(s.kind)]}};
        // A sentinel without operands gets no "v", which the decoder reads as an empty list.
        if (s.operands) {
            json ops = json::array();
            for (const Value& e : *s.operands)
                ops.push_back(fromValue(e));
            out["v"] = std::move(ops);
        }
        return out;
    }
    }
    return nullptr;
}

// Sentinels decode too, so a caller that cannot hold them must test for them, as toQuery does for
// filter values.
Result<Value> toValue(const json& j)
{
    return decode(j, 0);
}

// The bare object, for places where a map is certain, such as a document's data; a map nested as a
// value gets its "m" wrapper in fromValue.
json fromMap(const Map& map)
{
    json out = json::object();
    for (const auto& [key, value] : map)
        out[utf8(key)] = fromValue(value);
    return out;
}

Result<Map> toMap(const json& j)
{
    return decodeMap(j, 0);
}

json fromMutation(const Mutation& m)
{
    // Indexed by the numeric value of the mutation's kind, so the order must follow that enum;
    // toMutation reads the same three words.
    static const char* kinds[] = {"set", "update", "remove"};
    json out{{"kind", kinds[int(m.kind)]}, {"path", utf8(m.path.toString())}};
    if (m.kind != Mutation::Kind::remove)
        out["data"] = fromMap(m.data);
    if (m.merge)
        out["merge"] = true;
    return out;
}

// Reads what fromMutation writes. Data is required for set and update and ignored for remove;
// "merge" may be absent, which leaves the mutation's default.
Result<Mutation> toMutation(const json& j)
{
    if (!j.is_object() || !j.contains("kind") || !j["kind"].is_string())
        return bad(QStringLiteral("a write needs a kind"));
    Mutation m;
    const std::string kind = j["kind"].get<std::string>();
    if (kind == "set")
        m.kind = Mutation::Kind::set;
    else if (kind == "update")
        m.kind = Mutation::Kind::update;
    else if (kind == "remove")
        m.kind = Mutation::Kind::remove;
    else
        return bad(QStringLiteral("unknown write kind"));
    auto path = pathFrom(j, "path");
    if (!path.ok())
        return path.error();
    m.path = std::move(*path);
    if (m.kind != Mutation::Kind::remove) {
        if (!j.contains("data"))
            return bad(QStringLiteral("a write needs data"));
        auto data = toMap(j["data"]);
        if (!data.ok())
            return data.error();
        m.data = std::move(*data);
    }
    if (j.contains("merge")) {
        if (!j["merge"].is_boolean())
            return bad(QStringLiteral("merge must be true or false"));
        m.merge = j["merge"].get<bool>();
    }
    // Runs last because it judges the finished write, with its kind, path, data and merge flag
    // together.
    if (auto err = validateMutation(m))
        return *err;
    return m;
}

json fromQuery(const QueryDefinition& q)
{
    json filters = json::array();
    for (const Filter& f : q.filters)
        filters.push_back({{"field", fromField(f.field)},
                           {"op", f.op == Filter::Op::equal ? "==" : "array-contains"},
                           {"value", fromValue(f.value)}});
    json order = json::array();
    for (const OrderBy& o : q.orderBy)
        order.push_back({{"field", fromField(o.field)}, {"desc", o.direction == Direction::descending}});
    json out{{"collection", utf8(q.collection.toString())}, {"filters", filters}, {"orderBy", order}};
    if (q.limit)
        out["limit"] = *q.limit;
    return out;
}

// Absent filters, orders and limit mean none of them, while one that is present but malformed
// refuses the whole query.
Result<QueryDefinition> toQuery(const json& j)
{
    auto collection = pathFrom(j, "collection");
    if (!collection.ok())
        return collection.error();
    QueryDefinition q;
    q.collection = std::move(*collection);
    if (!q.collection.isCollection())
        return bad(QStringLiteral("a query needs a collection path"));
    // Named rather than written inline so that the two references below can bind to it without
    // copying the lists; it has to outlive both.
    const json empty = json::array();
    const json& filters = j.contains("filters") ? j["filters"] : empty;
    const json& order = j.contains("orderBy") ? j["orderBy"] : empty;
    if (!filters.is_array() || !order.is_array() || filters.size() > 16 || order.size() > 16)
        return bad(QStringLiteral("filters and orders must be short lists"));
    for (const json& f : filters) {
        if (!f.is_object() || !f.contains("field") || !f.contains("op") || !f.contains("value"))
            return bad(QStringLiteral("a filter needs a field, an operator and a value"));
        auto field = fieldFrom(f["field"]);
        if (!field.ok())
            return field.error();
        auto value = toValue(f["value"]);
        if (!value.ok())
            return value.error();
        if (value->containsSentinel())
            return bad(QStringLiteral("a filter cannot hold a sentinel"));
        Filter filter{std::move(*field), Filter::Op::equal, std::move(*value)};
        // Comparing JSON of another type with a string is simply false, so an operator that is not
        // a string ends in the error below.
        if (f["op"] == "array-contains")
            filter.op = Filter::Op::arrayContains;
        else if (f["op"] != "==")
            return bad(QStringLiteral("unknown filter operator"));
        q.filters.push_back(std::move(filter));
    }
    for (const json& o : order) {
        if (!o.is_object() || !o.contains("field"))
            return bad(QStringLiteral("an order needs a field"));
        auto field = fieldFrom(o["field"]);
        if (!field.ok())
            return field.error();
        // Lenient, unlike the other keys: a missing or non-boolean "desc" means ascending.
        const bool desc = o.contains("desc") && o["desc"].is_boolean() && o["desc"].get<bool>();
        q.orderBy.push_back({std::move(*field), desc ? Direction::descending : Direction::ascending});
    }
    if (j.contains("limit")) {
        // The key is known to be there, so none means an unusable value and not an absent limit.
        // Zero is accepted.
        const auto limit = intFrom(j, "limit");
        if (!limit || *limit < 0)
            return bad(QStringLiteral("a limit must be a count"));
        q.limit = *limit;
    }
    return q;
}

// A document that does not exist is sent as its path alone. An existing one without fields still
// carries "data": {}, so the two stay distinct.
json fromSnapshot(const DocumentSnapshot& s)
{
    json out{{"path", utf8(s.path().toString())}};
    if (s.exists()) {
        out["data"] = fromMap(s.data());
        out["version"] = s.version();
        out["created"] = s.createTime().micros;
        out["updated"] = s.updateTime().micros;
    }
    return out;
}

Result<DocumentSnapshot> toSnapshot(const json& j)
{
    auto path = pathFrom(j, "path");
    if (!path.ok())
        return path.error();
    if (!path->isDocument())
        return bad(QStringLiteral("a snapshot needs a document path"));
    // The absence of "data" alone marks a missing document; the null record makes the snapshot one
    // that does not exist.
    if (!j.contains("data"))
        return DocumentSnapshot(*path, nullptr);
    auto data = toMap(j["data"]);
    if (!data.ok())
        return data.error();
    const auto version = intFrom(j, "version");
    const auto created = intFrom(j, "created");
    const auto updated = intFrom(j, "updated");
    if (!version || !created || !updated)
        return bad(QStringLiteral("a document needs its version and times"));
    return DocumentSnapshot(std::make_shared<const DocumentRecord>(DocumentRecord{
        *path, std::move(*data), *version, Timestamp::fromMicros(*created), Timestamp::fromMicros(*updated)}));
}

// With documents the message suits toQuerySnapshot, without them applyDelivery. The latter refuses
// a message without "changes", so documents may be left out only when the snapshot has changes.
json fromQuerySnapshot(const QuerySnapshot& s, bool withDocuments)
{
    json out = json::object();
    if (withDocuments) {
        json docs = json::array();
        for (const DocumentSnapshot& d : s)
            docs.push_back(fromSnapshot(d));
        out["docs"] = std::move(docs);
    } else {
        out["count"] = s.size();
    }
    if (!s.unreadablePaths().isEmpty()) {
        json paths = json::array();
        for (const QString& path : s.unreadablePaths())
            paths.push_back(utf8(path));
        out["unreadable"] = std::move(paths);
    }
    if (s.hasChanges()) {
        // Indexed by the numeric value of the change's type, so the order must follow that enum.
        static const char* types[] = {"added", "modified", "removed"};
        json changes = json::array();
        for (const DocumentChange& c : s.documentChanges())
            changes.push_back({{"type", types[int(c.type)]},
                               {"doc", fromSnapshot(c.document)},
                               {"old", c.oldIndex},
                               {"new", c.newIndex}});
        out["changes"] = std::move(changes);
    }
    return out;
}

namespace {

// Checks the form of each change and gives its indices a coarse range; whether they fit a list is
// settled in applyDelivery. The count is the length of the resulting list.
Result<std::vector<DocumentChange>> changesFrom(const json& list, qsizetype count)
{
    if (!list.is_array())
        return bad(QStringLiteral("changes must be a list"));
    std::vector<DocumentChange> changes;
    for (const json& c : list) {
        if (!c.is_object() || !c.contains("type") || !c.contains("doc"))
            return bad(QStringLiteral("a change needs a type and a document"));
        DocumentChange change;
        if (c["type"] == "added")
            change.type = DocumentChange::Type::added;
        else if (c["type"] == "modified")
            change.type = DocumentChange::Type::modified;
        else if (c["type"] == "removed")
            change.type = DocumentChange::Type::removed;
        else
            return bad(QStringLiteral("unknown change type"));
        auto doc = toSnapshot(c["doc"]);
        if (!doc.ok())
            return doc.error();
        change.document = std::move(*doc);
        const auto oldIndex = intFrom(c, "old");
        const auto newIndex = intFrom(c, "new");
        // An index of -1 is let through for a change with no position on that side, such as the
        // old index of an added document. The length of the earlier list is not known here, so the
        // old index gets only a fixed ceiling, which keeps it far inside a 64-bit qsizetype.
        if (!oldIndex || !newIndex || *oldIndex < -1 || *newIndex < -1 || *newIndex > count ||
            *oldIndex > (qint64(1) << 40))
            return bad(QStringLiteral("change indices out of range"));
        change.oldIndex = qsizetype(*oldIndex);
        change.newIndex = qsizetype(*newIndex);
        changes.push_back(std::move(change));
    }
    return changes;
}

// The paths of the documents the other side could not decode; bad entries
// are skipped, as the list only informs, and a bound keeps it small.
constexpr qsizetype kMaxUnreadablePaths = 10000;

QStringList unreadableFrom(const json& j)
{
    QStringList paths;
    const auto it = j.find("unreadable");
    if (it == j.end() || !it->is_array())
        return paths;
    for (const json& path : *it)
        if (path.is_string() && paths.size() < kMaxUnreadablePaths)
            paths.append(QString::fromStdString(path.get<std::string>()));
    return paths;
}

} // namespace

// Reads a message that carries the full list. Its changes, if present, are checked for form and
// kept beside the documents, but not replayed or compared with them.
Result<QuerySnapshot> toQuerySnapshot(const json& j)
{
    if (!j.is_object() || !j.contains("docs") || !j["docs"].is_array())
        return bad(QStringLiteral("a query snapshot needs its documents"));
    std::vector<DocumentSnapshot> docs;
    docs.reserve(j["docs"].size());
    for (const json& d : j["docs"]) {
        auto s = toSnapshot(d);
        if (!s.ok())
            return s.error();
        if (!s->exists())
            return bad(QStringLiteral("a query holds only existing documents"));
        docs.push_back(std::move(*s));
    }
    QuerySnapshot snapshot;
    if (!j.contains("changes")) {
        snapshot = QuerySnapshot(std::move(docs));
    } else {
        auto changes = changesFrom(j["changes"], qsizetype(docs.size()));
        if (!changes.ok())
            return changes.error();
        snapshot = QuerySnapshot(std::make_shared<const std::vector<DocumentSnapshot>>(std::move(docs)),
                                 std::move(*changes));
    }
    snapshot.setUnreadablePaths(unreadableFrom(j));
    return snapshot;
}

// Rebuilds the new list by replaying the changes in order, each index counting in the list as the
// changes before it left it. With [A, B, C], a modified B with old 1 and new 2 is taken out,
// leaving [A, C], and put back at 2, giving [A, C, B]. The replay runs on a copy, so a refused
// delivery leaves the caller's list as it was.
Result<QuerySnapshot> applyDelivery(const std::vector<DocumentSnapshot>& previous, const json& j)
{
    const auto announced = j.is_object() && j.contains("changes") ? intFrom(j, "count") : std::nullopt;
    if (!announced || *announced < 0)
        return bad(QStringLiteral("a delivery needs its changes and count"));
    const auto count = qsizetype(*announced);
    auto changes = changesFrom(j["changes"], count);
    if (!changes.ok())
        return changes.error();
    std::vector<DocumentSnapshot> docs = previous;
    for (const DocumentChange& c : *changes) {
        if (c.type != DocumentChange::Type::added) {
            // The id must match the document found at the old position; a mismatch means the
            // receiver's list differs from the one the changes were made for, and going on would
            // remove the wrong document.
            if (c.oldIndex < 0 || c.oldIndex >= qsizetype(docs.size()) ||
                docs[size_t(c.oldIndex)].id() != c.document.id())
                return bad(QStringLiteral("a change does not fit the list"));
            docs.erase(docs.begin() + c.oldIndex);
        }
        if (c.type != DocumentChange::Type::removed) {
            // Tested after the removal above, so the bound is the shortened list. An index equal
            // to its size appends.
            if (c.newIndex < 0 || c.newIndex > qsizetype(docs.size()) || !c.document.exists())
                return bad(QStringLiteral("a change does not fit the list"));
            docs.insert(docs.begin() + c.newIndex, c.document);
        }
    }
    // Catches a difference that the positions did not show: three documents and one added give
    // four, so an announced five is refused.
    if (qsizetype(docs.size()) != count)
        return bad(QStringLiteral("the changes do not give the announced count"));
    QuerySnapshot snapshot(std::make_shared<const std::vector<DocumentSnapshot>>(std::move(docs)), std::move(*changes));
    snapshot.setUnreadablePaths(unreadableFrom(j));
    return snapshot;
}

// The code travels as the enum's number, so renumbering ErrorCode would change what the other side
// reads.
json fromError(const Error& e)
{
    return {{"code", int(e.code)}, {"message", utf8(e.message)}};
}

// Gives an Error in every case, since its input already reports a failure: what cannot be read
// becomes an unknown error, and a message that is readable is kept even when its code is not
// recognised.
Error toError(const json& j)
{
    if (!j.is_object() || !j.contains("code") || !j["code"].is_number_integer())
        return {ErrorCode::unknown, QStringLiteral("The server sent an unreadable error.")};
    const qint64 code = j["code"].get<qint64>();
    const QString message = j.contains("message") && j["message"].is_string() ? text(j["message"]) : QString();
    // Takes unauthenticated as the highest code; one placed after it in the enum would arrive as
    // unknown. An unsigned number too large for qint64 has turned negative by now,
    // 18446744073709551615 into -1, and is caught by the first test.
    if (code < 0 || code > int(ErrorCode::unauthenticated))
        return {ErrorCode::unknown, message};
    return {ErrorCode(code), message};
}

} // namespace mk::docdb::wire
