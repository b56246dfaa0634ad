/*
 * Checks slash-separated paths, takes them apart and builds new ones from them. A path keeps its
 * last segment apart from a shared, unchanging list of the segments before it, and beside them the
 * whole path as one string. Text gets in through parse or one of the child calls, which run
 * validateSegment before a segment is stored. A refusal comes back as a path carrying the error,
 * and child, collection, document and parent hand such a path on unchanged, so a chain of calls
 * can be checked once at its end.
 */
#include "cloud/docdb/ResourcePath.h"

namespace mk::docdb {

namespace {

std::optional<Error> slashError(const QString& segment)
{
    return Error::invalidArgument(QStringLiteral("A path segment must not contain \"/\": %1").arg(segment));
}

} // namespace

std::optional<Error> ResourcePath::validateSegment(const QString& segment)
{
    if (segment.isEmpty())
        return Error::invalidArgument(QStringLiteral("A path segment must not be empty."));
    // Every document read from a file builds its path through here, so the
    // whole check is one walk over the characters; a "/" is reported ahead of
    // any other fault, wherever it stands.
    const auto refuse = [&](const QString& why) -> std::optional<Error> {
        // The walk has only seen the characters up to the fault, so a "/" further on has to be
        // looked for here.
        if (segment.contains(QLatin1Char('/')))
            return slashError(segment);
        return Error::invalidArgument(why);
    };
    // Ids are stored as UTF-8: a lone surrogate would turn into "?" there and
    // two different ids into one document, so only valid Unicode passes.
    qsizetype utf8Bytes = 0;
    const QChar* chars = segment.constData();
    const qsizetype n = segment.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = chars[i].unicode();
        if (u < 0x80) {
            if (u == u'/')
                return slashError(segment);
            if (u == 0)
                return refuse(QStringLiteral("A path segment must not contain a NUL character."));
            utf8Bytes += 1;
        } else if (u < 0x800) {
            utf8Bytes += 2;
        } else if (QChar::isHighSurrogate(u)) {
            // The bounds test comes first, so a high surrogate at the very end is refused without
            // reading past it.
            if (i + 1 >= n || !QChar::isLowSurrogate(chars[i + 1].unicode()))
                return refuse(QStringLiteral("A path segment must be valid Unicode (a lone surrogate)."));
            utf8Bytes += 4;
            // Steps over the low half of the pair, which the next round would otherwise refuse as
            // a lone surrogate.
            ++i;
        } else if (QChar::isLowSurrogate(u)) {
            return refuse(QStringLiteral("A path segment must be valid Unicode (a lone surrogate)."));
        } else {
            utf8Bytes += 3;
        }
    }
    if (n <= 2 && (segment == QLatin1String(".") || segment == QLatin1String("..")))
        return Error::invalidArgument(QStringLiteral("A path segment must not be \".\" or \"..\"."));
    // The limit counts bytes, not characters: "é€" has two characters but 2 + 3 = 5 bytes.
    if (utf8Bytes > kMaxSegmentBytes)
        return Error::invalidArgument(QStringLiteral("A path segment is %1 bytes in UTF-8; at most %2 are allowed.")
                                          .arg(utf8Bytes)
                                          .arg(kMaxSegmentBytes));
    return std::nullopt;
}

QStringList PathSegments::toList() const
{
    QStringList out;
    // No head at all means the empty path; a path of one segment has a head that is an empty list.
    if (!m_head)
        return out;
    out.reserve(size());
    out.append(*m_head);
    out.append(*m_last);
    return out;
}

namespace {

// The head of every path of one segment.
const std::shared_ptr<const QStringList>& noSegments()
{
    static const std::shared_ptr<const QStringList> none = std::make_shared<const QStringList>();
    return none;
}

} // namespace

ResourcePath ResourcePath::invalid(Error error)
{
    ResourcePath p;
    p.m_error = std::move(error);
    return p;
}

ResourcePath ResourcePath::parse(const QString& path)
{
    ResourcePath p;
    // Splitting empty text would give one empty segment, which is refused; for the same reason
    // "a//b", "/a" and "a/" are invalid.
    if (path.isEmpty())
        return p;
    QStringList segments = path.split(QLatin1Char('/'));
    for (const QString& segment : std::as_const(segments))
        if (auto error = validateSegment(segment))
            return invalid(Error::invalidArgument(QStringLiteral("Invalid path \"%1\": %2").arg(path, error->message)));
    // Taken off before the rest is moved into the head: "a/b/c" leaves the head [a, b] and the
    // last segment c.
    p.m_last = segments.takeLast();
    p.m_head = segments.isEmpty() ? noSegments() : std::make_shared<const QStringList>(std::move(segments));
    p.m_string = path;
    return p;
}

// The full list, ready to be the head of a path one segment longer.
std::shared_ptr<const QStringList> ResourcePath::segmentList() const
{
    if (!m_head)
        return noSegments();
    auto list = std::make_shared<QStringList>();
    list->reserve(m_head->size() + 1);
    list->append(*m_head);
    list->append(m_last);
    return list;
}

// Checks nothing itself: the caller has validated the segment, and the head must be this path's
// own segmentList().
ResourcePath ResourcePath::childUnder(std::shared_ptr<const QStringList> head, const QString& segment) const
{
    ResourcePath p;
    p.m_head = std::move(head);
    p.m_last = segment;
    // Built at its final size: copying and then appending would allocate
    // twice.
    p.m_string.reserve(m_string.size() + 1 + segment.size());
    p.m_string.append(m_string);
    if (!m_string.isEmpty())
        p.m_string.append(QLatin1Char('/'));
    p.m_string.append(segment);
    return p;
}

ResourcePath ResourcePath::child(const QString& segment) const
{
    if (!isValid())
        return *this;
    if (auto error = validateSegment(segment))
        return invalid(*error);
    return childUnder(segmentList(), segment);
}

// Copies the parent's segments once, so that many children share one head; ResourcePath::child
// builds a new list on each call.
ResourcePath::Children::Children(const ResourcePath& parent) : m_parent(parent), m_head(parent.segmentList()) {}

ResourcePath ResourcePath::Children::child(const QString& segment) const
{
    if (!m_parent.isValid())
        return m_parent;
    if (auto error = validateSegment(segment))
        return invalid(*error);
    return m_parent.childUnder(m_head, segment);
}

ResourcePath ResourcePath::collection(const QString& id) const
{
    // Collections have an odd number of segments and documents an even one, so "users/u1" and the
    // empty path can hold a collection. An invalid path skips the test and keeps its first error.
    if (isValid() && size() % 2 != 0)
        return invalid(
            Error::invalidArgument(QStringLiteral("A collection can only be below a document: %1").arg(toString())));
    return child(id);
}

ResourcePath ResourcePath::document(const QString& id) const
{
    if (isValid() && size() % 2 != 1)
        return invalid(
            Error::invalidArgument(QStringLiteral("A document can only be inside a collection: %1").arg(toString())));
    return child(id);
}

ResourcePath ResourcePath::parent() const
{
    if (!isValid() || isEmpty())
        return *this;
    if (m_head->isEmpty())
        return ResourcePath();
    ResourcePath p;
    p.m_last = m_head->last();
    p.m_head = m_head->size() == 1 ? noSegments()
                                   : std::make_shared<const QStringList>(m_head->first(m_head->size() - 1));
    // Cuts the last segment and the slash before it: "a/b/c" keeps 5 - 1 - 1 = 3 characters,
    // "a/b".
    p.m_string = m_string.left(std::max<qsizetype>(0, m_string.size() - m_last.size() - 1));
    return p;
}

// Compares whole segments, so "a/b" is no prefix of "a/bc"; a path is a prefix of itself.
bool ResourcePath::isPrefixOf(const ResourcePath& other) const
{
    if (size() > other.size())
        return false;
    const PathSegments mine = segments();
    const PathSegments theirs = other.segments();
    for (qsizetype i = 0; i < size(); ++i)
        if (mine[i] != theirs[i])
            return false;
    return true;
}

} // namespace mk::docdb
