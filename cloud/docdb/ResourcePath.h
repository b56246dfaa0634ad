#pragma once

#include "cloud/docdb/Error.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace mk::docdb {

// The segments of a path as the path holds them: its parent's, shared with
// every other path below the same parent, and its own last one. Valid while
// the path is.
class PathSegments {
public:
    PathSegments(const QStringList* head, const QString* last) : m_head(head), m_last(last) {}

    qsizetype size() const { return m_head ? m_head->size() + 1 : 0; }
    bool isEmpty() const { return !m_head; }
    const QString& operator[](qsizetype i) const { return i < m_head->size() ? (*m_head)[i] : *m_last; }
    const QString& first() const { return (*this)[0]; }
    const QString& last() const { return *m_last; }
    QStringList toList() const;

private:
    const QStringList* m_head;
    const QString* m_last;
};

// A slash-separated path that alternates collection and document ids:
// "users/{uid}/tasks/{id}". Segments often come from data (ids, codes,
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

    // Makes the paths of many children of one parent (a collection's
    // documents as a listing reads them), all sharing the parent's segments
    // instead of each holding a copy.
    class Children {
    public:
        explicit Children(const ResourcePath& parent);
        // As parent.child(segment).
        ResourcePath child(const QString& segment) const;

    private:
        const ResourcePath& m_parent;
        std::shared_ptr<const QStringList> m_head;
    };
    ResourcePath collection(const QString& id) const;
    ResourcePath document(const QString& id) const;

    bool isValid() const { return !m_error; }
    const std::optional<Error>& error() const { return m_error; }
    bool isEmpty() const { return !m_head; }
    bool isDocument() const { return isValid() && !isEmpty() && size() % 2 == 0; }
    bool isCollection() const { return isValid() && size() % 2 == 1; }

    PathSegments segments() const { return {m_head.get(), &m_last}; }
    qsizetype size() const { return m_head ? m_head->size() + 1 : 0; }
    QString lastSegment() const { return m_last; }
    ResourcePath parent() const;
    // The parent's path and the last segment as text, without building
    // either; both come from the joined string alone (segments never hold a
    // "/"), which spares a write of thousands of documents a trip to each
    // one's segment list.
    QStringView parentString() const
    {
        return QStringView(m_string).left(std::max<qsizetype>(0, m_string.lastIndexOf(QLatin1Char('/'))));
    }
    QStringView lastSegmentView() const
    {
        return QStringView(m_string).mid(m_string.lastIndexOf(QLatin1Char('/')) + 1);
    }
    const QString& toString() const { return m_string; }
    bool isPrefixOf(const ResourcePath& other) const;

    friend bool operator==(const ResourcePath& a, const ResourcePath& b)
    {
        return a.m_string == b.m_string && a.size() == b.size() && a.m_error == b.m_error;
    }

private:
    static ResourcePath invalid(Error error);
    // The segments as one list, to share with children.
    std::shared_ptr<const QStringList> segmentList() const;
    // Appends a validated segment under the given head (this path's list).
    ResourcePath childUnder(std::shared_ptr<const QStringList> head, const QString& segment) const;

    // Every segment but the last (empty for a path of one); none for the
    // root. Shared: a collection's documents all point to one list.
    std::shared_ptr<const QStringList> m_head;
    QString m_last;
    // The segments joined, kept because paths are keys everywhere.
    QString m_string;
    std::optional<Error> m_error;
};

} // namespace mk::docdb
