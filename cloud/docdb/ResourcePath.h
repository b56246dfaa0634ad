#pragma once

#include "cloud/docdb/Error.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace mk::docdb {

// A slash-separated path that alternates collection and document ids:
// "mk_users/{uid}/tasks/{id}". Segments often come from data (ids, codes,
// e-mail addresses), so building a path validates every segment; a bad segment
// makes the path invalid and carries the error, and every operation on an
// invalid path fails with that error instead of touching another location.
class ResourcePath {
public:
    ResourcePath() = default;

    static ResourcePath root() { return {}; }
    // Parses "a/b/c"; every segment must be valid.
    static ResourcePath parse(const QString& path);
    // The longest segment, in UTF-8 bytes.
    static constexpr qsizetype kMaxSegmentBytes = 1500;

    // Why a segment cannot be used, or nothing when it can.
    static std::optional<Error> validateSegment(const QString& segment);

    // Appends one segment (validated). The parity-checked forms also require
    // the result to name a collection or a document respectively.
    ResourcePath child(const QString& segment) const;
    ResourcePath collection(const QString& id) const;
    ResourcePath document(const QString& id) const;

    bool isValid() const { return !m_error; }
    const std::optional<Error>& error() const { return m_error; }
    bool isEmpty() const { return m_segments.isEmpty(); }
    bool isDocument() const { return isValid() && !m_segments.isEmpty() && m_segments.size() % 2 == 0; }
    bool isCollection() const { return isValid() && m_segments.size() % 2 == 1; }

    const QStringList& segments() const { return m_segments; }
    qsizetype size() const { return m_segments.size(); }
    QString lastSegment() const { return m_segments.isEmpty() ? QString() : m_segments.last(); }
    ResourcePath parent() const;
    // The parent's path and the last segment as text, without building
    // either; both come from the joined string alone (segments never hold a
    // "/"), which spares a write of thousands of documents a trip to each
    // one's segment list.
    QStringView parentString() const
    {
        return QStringView(m_string).left(std::max<qsizetype>(0, m_string.lastIndexOf(QLatin1Char('/'))));
    }
    QStringView lastSegmentView() const { return QStringView(m_string).mid(m_string.lastIndexOf(QLatin1Char('/')) + 1); }
    const QString& toString() const { return m_string; }
    bool isPrefixOf(const ResourcePath& other) const;

    friend bool operator==(const ResourcePath& a, const ResourcePath& b)
    {
        return a.m_string == b.m_string && a.m_segments.size() == b.m_segments.size() && a.m_error == b.m_error;
    }

private:
    static ResourcePath invalid(Error error);

    QStringList m_segments;
    // The segments joined, kept because paths are keys everywhere.
    QString m_string;
    std::optional<Error> m_error;
};

} // namespace mk::docdb
