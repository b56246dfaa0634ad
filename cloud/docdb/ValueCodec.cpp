/*
 * Turns values and documents into compact bytes and back. Writing goes through encodeInto, which
 * puts a tag byte before each value and recurses into arrays and maps; a document starts with a
 * format byte instead of a map tag. Reading goes through Reader, whose methods answer false on bad
 * input, and the decode functions turn that, or any bytes left over, into one data loss error.
 * Index keys use the same writer with numbers normalized. Field names are read through a
 * per-thread cache.
 */
#include "cloud/docdb/ValueCodec.h"

#include <QStringDecoder>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace mk::docdb::codec {

namespace {

// Writer and reader share these numbers, so renumbering one changes the meaning of bytes already
// written. The two booleans have a tag each and need no payload.
enum Tag : char {
    tagNull = 0,
    tagFalse = 1,
    tagTrue = 2,
    tagInt = 3,
    tagDouble = 4,
    tagTimestamp = 5,
    tagString = 6,
    tagBytes = 7,
    tagArray = 8,
    tagMap = 9,
};

// The first byte of each encoded document; decodeDocument refuses any other.
constexpr char documentFormat = 1;

// Field names repeat across every document of a collection. Decoding hands
// out one shared copy of each recently seen name instead of a new string per
// field: that spares most of a decode's allocations and, for documents kept
// in memory, the bulk of their size. Per thread, so no locking.
class FieldNames {
public:
    // In bytes. Longer names are decoded afresh each time, which bounds the memory the cache can
    // hold.
    static constexpr qsizetype kLongest = 48;

    // The name for the bytes, when it was seen recently.
    const QString* find(QByteArrayView utf8, size_t& slot) const
    {
        // FNV-1a: names are short, and a general-purpose hash cost more
        // than the rest of the lookup. A collision only costs a decode.
        size_t h = 2166136261u;
        for (const char c : utf8)
            h = (h ^ uchar(c)) * 16777619u;
        // A name has just one possible slot, so two names that share it replace each other. The
        // slot is handed back so that remember need not hash again after a miss.
        slot = h % kSlots;
        const Entry& e = m_entries[slot];
        // An unused slot holds empty bytes, which would match an empty field name; its null name
        // tells the two apart.
        return e.utf8 == utf8 && !e.name.isNull() ? &e.name : nullptr;
    }
    void remember(size_t slot, QByteArrayView utf8, const QString& name)
    {
        // The view points into the input being decoded, so the entry takes its own copy of the
        // bytes.
        m_entries[slot] = {utf8.toByteArray(), name};
    }

private:
    static constexpr size_t kSlots = 509;
    struct Entry {
        QByteArray utf8;
        QString name;
    };
    std::array<Entry, kSlots> m_entries;
};

FieldNames& fieldNames()
{
    thread_local FieldNames names;
    return names;
}

// Seven bits per byte, lowest first, with the high bit set on all but the last. 300 is written as
// 0xAC 0x02: its low seven bits are 0x2C, and 2 remains after the shift.
void putVarint(QByteArray& out, quint64 v)
{
    while (v >= 0x80) {
        out.append(char((v & 0x7f) | 0x80));
        v >>= 7;
    }
    out.append(char(v));
}

// Maps small numbers of either sign to small codes, which keeps their varints short: 0, -1, 1, -2
// become 0, 1, 2, 3. The left shift is done unsigned so that it cannot overflow.
quint64 zigzag(qint64 v)
{
    return (quint64(v) << 1) ^ quint64(v >> 63);
}
// Undoes zigzag: 3 gives 1 ^ -1, which is -2.
qint64 unzigzag(quint64 v)
{
    return qint64(v >> 1) ^ -qint64(v & 1);
}

void putBlob(QByteArray& out, const QByteArray& bytes)
{
    putVarint(out, quint64(bytes.size()));
    out.append(bytes);
}

bool isAscii(QStringView text)
{
    char16_t any = 0;
    for (const QChar c : text)
        any |= c.unicode();
    // The units were ORed together, so the result is below 0x80 only when each of them is.
    return any < 0x80;
}

// Eight bytes at a time: every stored string passes through here on a load.
bool isAscii(QByteArrayView bytes)
{
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    quint64 any = 0;
    for (; end - p >= 8; p += 8) {
        quint64 word;
        // Copying into a word works at any alignment, which a pointer cast would not.
        std::memcpy(&word, p, sizeof word);
        any |= word;
    }
    for (; p != end; ++p)
        any |= uchar(*p);
    // The mask tests the high bit of all eight bytes. The tail bytes were ORed into the lowest
    // one, so it covers them too.
    return (any & 0x8080808080808080ULL) == 0;
}

// The text must have passed isAscii: the cast keeps only the low byte of each unit.
void appendAscii(QByteArray& out, QStringView text)
{
    const qsizetype at = out.size();
    out.resize(at + text.size());
    // Taken after the resize, which may move the buffer.
    char* p = out.data() + at;
    for (const QChar c : text)
        *p++ = char(c.unicode());
}

// A length-prefixed UTF-8 string.
void putString(QByteArray& out, QStringView text)
{
    if (isAscii(text)) {
        // ASCII needs one byte per UTF-16 unit, so the length is known up front and no temporary
        // is built.
        putVarint(out, quint64(text.size()));
        appendAscii(out, text);
    } else {
        putBlob(out, text.toUtf8());
    }
}

void putDouble(QByteArray& out, double d)
{
    // NaN has many bit patterns; writing a single one gives equal values equal bytes.
    if (std::isnan(d))
        d = std::numeric_limits<double>::quiet_NaN();
    quint64 bits;
    std::memcpy(&bits, &d, sizeof bits);
    char buf[8];
    qToBigEndian(bits, buf);
    out.append(buf, 8);
}

void encodeInto(QByteArray& out, const Value& v, bool normalizeNumbers)
{
    switch (v.type()) {
    case ValueType::null:
    // A sentinel has no encoding of its own: it is written as null and reads back as null.
    case ValueType::sentinel: out.append(tagNull); return;
    case ValueType::boolean: out.append(*v.asBool() ? tagTrue : tagFalse); return;
    case ValueType::integer:
        out.append(tagInt);
        putVarint(out, zigzag(*v.asInt()));
        return;
    case ValueType::doubleValue: {
        const double d = *v.asDouble();
        // Within the exactly representable range an integral double is the
        // same query value as the integer.
        if (normalizeNumbers && d == std::floor(d) && d >= -9.2233720368547758e18 && d < 9.2233720368547758e18) {
            // So 2.0 gets the bytes of the integer 2, and -0.0 those of 0. NaN differs from its
            // own floor and infinities fail the range check, so both stay doubles.
            out.append(tagInt);
            putVarint(out, zigzag(qint64(d)));
            return;
        }
        out.append(tagDouble);
        putDouble(out, d);
        return;
    }
    case ValueType::timestamp:
        out.append(tagTimestamp);
        putVarint(out, zigzag(v.asTimestamp()->micros));
        return;
    case ValueType::string:
        out.append(tagString);
        putString(out, *v.asString());
        return;
    case ValueType::bytes:
        out.append(tagBytes);
        putBlob(out, *v.asBytes());
        return;
    case ValueType::array:
        out.append(tagArray);
        putVarint(out, v.asArray()->size());
        for (const auto& e : *v.asArray())
            encodeInto(out, e, normalizeNumbers);
        return;
    case ValueType::map:
        out.append(tagMap);
        putVarint(out, v.asMap()->size());
        for (const auto& [key, e] : *v.asMap()) {
            putString(out, key);
            encodeInto(out, e, normalizeNumbers);
        }
        return;
    }
}

// A forward cursor over bytes it does not own; they and the shared string must outlive it. After a
// false the position and the output may be partly advanced, so the callers give up on the whole
// input.
class Reader {
public:
    // Strings equal to `shared` (when given) share its text.
    explicit Reader(QByteArrayView bytes, const QString* shared = nullptr)
        : m_p(bytes.data()), m_end(bytes.data() + bytes.size()), m_shared(shared)
    {
    }

    bool atEnd() const { return m_p == m_end; }
    qsizetype remaining() const { return m_end - m_p; }

    bool byte(char& c)
    {
        if (m_p == m_end)
            return false;
        c = *m_p++;
        return true;
    }

    bool varint(quint64& v)
    {
        v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            char c;
            if (!byte(c))
                return false;
            const quint64 part = quint64(uchar(c) & 0x7f);
            // Nine bytes carry 63 bits, so a tenth may add only bit 63; more would overflow.
            if (shift == 63 && part > 1)
                return false;
            v |= part << shift;
            if (!(uchar(c) & 0x80))
                return true;
        }
        return false;
    }

    bool blob(QByteArrayView& out)
    {
        quint64 n;
        // The length is checked, as an unsigned number, before the pointer moves, so a damaged
        // length cannot carry the cursor past the end.
        if (!varint(n) || n > quint64(remaining()))
            return false;
        out = QByteArrayView(m_p, qsizetype(n));
        m_p += n;
        return true;
    }

    bool string(QString& out)
    {
        QByteArrayView raw;
        if (!blob(raw))
            return false;
        // Nearly all stored text is ASCII, which reads the same as Latin-1
        // and needs neither the UTF-8 decoder nor its validation.
        if (isAscii(raw)) {
            // A document that repeats its own id in a field then shares the id's buffer instead of
            // allocating a copy.
            if (m_shared && raw.size() == m_shared->size() && QLatin1StringView(raw) == *m_shared)
                out = *m_shared;
            else
                out = QString::fromLatin1(raw);
            return true;
        }
        out = m_utf8(raw);
        return !m_utf8.hasError();
    }

    bool fixed8(quint64& out)
    {
        if (remaining() < 8)
            return false;
        out = qFromBigEndian<quint64>(m_p);
        m_p += 8;
        return true;
    }

    // The depth counts the containers around this value. An array or map is refused once it
    // reaches maxDepth, which bounds the recursion, so a value decodes only when its depthOf is at
    // most maxDepth.
    bool value(Value& out, int depth)
    {
        char tag;
        if (!byte(tag))
            return false;
        switch (tag) {
        case tagNull: out = Value(); return true;
        case tagFalse: out = Value(false); return true;
        case tagTrue: out = Value(true); return true;
        case tagInt:
        case tagTimestamp: {
            quint64 raw;
            if (!varint(raw))
                return false;
            out = tag == tagInt ? Value(unzigzag(raw)) : Value(Timestamp::fromMicros(unzigzag(raw)));
            return true;
        }
        case tagDouble: {
            quint64 bits;
            if (!fixed8(bits))
                return false;
            double d;
            std::memcpy(&d, &bits, sizeof d);
            out = Value(d);
            return true;
        }
        case tagString: {
            QString s;
            if (!string(s))
                return false;
            out = Value(std::move(s));
            return true;
        }
        case tagBytes: {
            QByteArrayView raw;
            if (!blob(raw))
                return false;
            out = Value(raw.toByteArray());
            return true;
        }
        case tagArray: {
            if (depth >= maxDepth)
                return false;
            quint64 n;
            // Every element takes at least one byte, which bounds the
            // allocation by the input size.
            if (!varint(n) || n > quint64(remaining()))
                return false;
            Array a;
            a.reserve(n);
            for (quint64 i = 0; i < n; ++i) {
                // The element is decoded in place, inside the array.
                a.emplace_back();
                if (!value(a.back(), depth + 1))
                    return false;
            }
            out = Value(std::move(a));
            return true;
        }
        case tagMap: {
            if (depth >= maxDepth)
                return false;
            Map m;
            if (!mapBody(m, depth + 1))
                return false;
            out = Value(std::move(m));
            return true;
        }
        default: return false;
        }
    }

    bool fieldName(QString& out)
    {
        QByteArrayView raw;
        if (!blob(raw))
            return false;
        if (raw.size() > FieldNames::kLongest) {
            out = m_utf8(raw);
            return !m_utf8.hasError();
        }
        FieldNames& names = fieldNames();
        size_t slot = 0;
        // The cached name is copied at once, since a later remember may overwrite the entry.
        if (const QString* known = names.find(raw, slot)) {
            out = *known;
            return true;
        }
        out = m_utf8(raw);
        // Checked before remember, so bytes that are not valid UTF-8 never enter the cache.
        if (m_utf8.hasError())
            return false;
        names.remember(slot, raw, out);
        return true;
    }

    bool mapBody(Map& m, int depth)
    {
        quint64 n;
        if (!varint(n) || n > quint64(remaining()))
            return false;
        // Every field takes at least two bytes, which bounds the allocation
        // by the input size.
        m.reserve(size_t(std::min<quint64>(n, quint64(remaining()) / 2)));
        for (quint64 i = 0; i < n; ++i) {
            QString key;
            if (!fieldName(key))
                return false;
            Value v;
            // The caller has already counted this map in the depth, so it is passed on unchanged.
            if (!value(v, depth))
                return false;
            // Keys are written in order; anything else (or a repeat) is
            // damage.
            if (!m.appendInOrder(std::move(key), std::move(v)))
                return false;
        }
        return true;
    }

private:
    const char* m_p;
    const char* m_end;
    const QString* m_shared;
    // Stateless, so that no unfinished character is carried from one string into the next.
    QStringDecoder m_utf8{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
};

Error malformed()
{
    return Error::dataLoss(QStringLiteral("The stored value is malformed."));
}

} // namespace

QByteArray encodeValue(const Value& value)
{
    QByteArray out;
    encodeInto(out, value, false);
    return out;
}

Result<Value> decodeValue(QByteArrayView bytes)
{
    Reader r(bytes);
    Value v;
    // Bytes left after a complete value count as damage too.
    if (!r.value(v, 0) || !r.atEnd())
        return malformed();
    return v;
}

QByteArray encodeDocument(const Map& data)
{
    QByteArray out;
    out.reserve(64);
    encodeDocumentInto(out, data);
    return out;
}

void encodeDocumentInto(QByteArray& out, const Map& data)
{
    // Unlike clear, this keeps the capacity, so a buffer used for many documents is not allocated
    // anew for each.
    out.resize(0);
    out.append(documentFormat);
    putVarint(out, data.size());
    for (const auto& [key, e] : data) {
        putString(out, key);
        encodeInto(out, e, false);
    }
}

Result<Map> decodeDocument(QByteArrayView bytes, const QString& documentId)
{
    Reader r(bytes, documentId.isEmpty() ? nullptr : &documentId);
    char format;
    if (!r.byte(format) || format != documentFormat)
        return malformed();
    Map m;
    // Starts at depth 1 because the document itself is a map, which matches depthOf for a Map.
    if (!r.mapBody(m, 1) || !r.atEnd())
        return malformed();
    return m;
}

// Gives numbers that compare equal the same key, also inside arrays and maps: 2 and 2.0 both
// become the bytes 3, 4. The bytes do not sort in value order, as 0 gives 3, 0 and -1 gives 3, 1.
QByteArray encodeIndexKey(const Value& value)
{
    QByteArray out;
    encodeInto(out, value, true);
    return out;
}

// Writes no length, unlike putString, so the caller must know where the text ends.
void appendUtf8(QByteArray& out, QStringView text)
{
    if (isAscii(text))
        appendAscii(out, text);
    else
        out.append(text.toUtf8());
}

// Counts nested containers: a scalar is 0, [] is 1 and [[1]] is 2.
int depthOf(const Value& value)
{
    int deepest = 0;
    if (const auto* a = value.asArray()) {
        for (const auto& e : *a)
            deepest = std::max(deepest, depthOf(e));
        return deepest + 1;
    }
    if (const auto* m = value.asMap())
        return depthOf(*m);
    return 0;
}

// The map itself counts as one level, so {} is 1 and {a: [1]} is 2. Scalars are skipped because
// their depth of 0 cannot raise the maximum.
int depthOf(const Map& map)
{
    int deepest = 0;
    for (const auto& [k, e] : map)
        if (e.asArray() || e.asMap())
            deepest = std::max(deepest, depthOf(e));
    return deepest + 1;
}

} // namespace mk::docdb::codec
