#pragma once

#include "cloud/docdb/Error.h"
#include "cloud/docdb/Value.h"

#include <QByteArray>

namespace mk::docdb {

// The stored form of values: a compact, type-tagged binary encoding in which
// integers, doubles and timestamps keep their types, maps are written in key
// order (so equal documents encode to equal bytes) and the decoder checks every
// length and tag, answering malformed input with an error rather than a crash.
// Sentinels never reach storage; the encoder writes them as null.
namespace codec {

// Deepest nesting of arrays and maps a stored value may have.
constexpr int maxDepth = 64;

QByteArray encodeValue(const Value& value);
Result<Value> decodeValue(QByteArrayView bytes);

// A whole document: a format byte, then the map of fields.
QByteArray encodeDocument(const Map& data);
// The same into a buffer the caller reuses: its contents are replaced and its
// allocation kept.
void encodeDocumentInto(QByteArray& out, const Map& data);
// Given the document's id, a string field equal to it shares the id's text
// instead of holding a copy: a record's "id" field nearly always repeats it.
Result<Map> decodeDocument(QByteArrayView bytes, const QString& documentId = QString());

// Bytes that are equal exactly when two values are equal under query equality
// (an integer and an integral double encode alike); used as index keys.
QByteArray encodeIndexKey(const Value& value);

// Appends the text's UTF-8 form, byte for byte what QString::toUtf8 gives.
// ASCII text (nearly every field name and id) goes straight into the buffer
// without a temporary.
void appendUtf8(QByteArray& out, QStringView text);

// The nesting depth of a value (0 for scalars); a map counts one level.
int depthOf(const Value& value);
int depthOf(const Map& map);

} // namespace codec
} // namespace mk::docdb
