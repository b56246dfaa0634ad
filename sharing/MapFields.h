#pragma once

// Reading the loosely typed documents the sharing operations meet: a field
// of the wrong type reads as absent, never as an error.
#include "cloud/docdb/DocumentSnapshot.h"
#include "cloud/docdb/Error.h"
#include "cloud/docdb/Transaction.h"
#include "cloud/docdb/Value.h"

#include <QString>
#include <QStringList>

namespace mk::mapfields {

inline QString stringAt(const docdb::Map& data, const char* key)
{
    const docdb::Value* v = data.value(QString::fromLatin1(key));
    const QString* s = v ? v->asString() : nullptr;
    return s ? *s : QString();
}

inline bool isString(const docdb::Map& data, const char* key)
{
    const docdb::Value* v = data.value(QString::fromLatin1(key));
    return v && v->asString();
}

inline QStringList stringsAt(const docdb::Map& data, const char* key)
{
    QStringList out;
    const docdb::Value* v = data.value(QString::fromLatin1(key));
    if (const docdb::Array* array = v ? v->asArray() : nullptr)
        for (const docdb::Value& e : *array)
            if (const QString* s = e.asString())
                out << *s;
    return out;
}

inline docdb::Array mapsAt(const docdb::Map& data, const char* key)
{
    docdb::Array out;
    const docdb::Value* v = data.value(QString::fromLatin1(key));
    if (const docdb::Array* array = v ? v->asArray() : nullptr)
        for (const docdb::Value& e : *array)
            if (e.asMap())
                out.push_back(e);
    return out;
}

// A transaction's refusal: the sentence is what the user reads after the
// operation's "Failed to …: ".
inline docdb::Error refusal(docdb::ErrorCode kind, const char* sentence)
{
    return docdb::Error{kind, QString::fromLatin1(sentence)};
}

// The document a transaction works on; a missing one is refused as
// `missing`.
inline docdb::Result<docdb::DocumentSnapshot> existingDocument(docdb::Transaction& t,
                                                               const docdb::DocumentReference& ref, const char* missing)
{
    auto snap = t.get(ref);
    if (snap.ok() && !snap->exists())
        return refusal(docdb::ErrorCode::notFound, missing);
    return snap;
}

} // namespace mk::mapfields
