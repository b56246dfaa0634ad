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
            if (i + 1 >= n || !QChar::isLowSurrogate(chars[i + 1].unicode()))
                return refuse(QStringLiteral("A path segment must be valid Unicode (a lone surrogate)."));
            utf8Bytes += 4;
            ++i;
        } else if (QChar::isLowSurrogate(u)) {
            return refuse(QStringLiteral("A path segment must be valid Unicode (a lone surrogate)."));
        } else {
            utf8Bytes += 3;
        }
    }
    if (n <= 2 && (segment == QLatin1String(".") || segment == QLatin1String("..")))
        return Error::invalidArgument(QStringLiteral("A path segment must not be \".\" or \"..\"."));
    if (utf8Bytes > kMaxSegmentBytes)
        return Error::invalidArgument(
            QStringLiteral("A path segment is %1 bytes in UTF-8; at most %2 are allowed.").arg(utf8Bytes).arg(kMaxSegmentBytes));
    return std::nullopt;
}

ResourcePath ResourcePath::invalid(Error error)
{
    ResourcePath p;
    p.m_error = std::move(error);
    return p;
}

ResourcePath ResourcePath::parse(const QString& path)
{
    ResourcePath p;
    if (path.isEmpty())
        return p;
    for (const QString& segment : path.split(QLatin1Char('/'))) {
        if (auto error = validateSegment(segment))
            return invalid(Error::invalidArgument(QStringLiteral("Invalid path \"%1\": %2").arg(path, error->message)));
        p.m_segments.append(segment);
    }
    p.m_string = path;
    return p;
}

ResourcePath ResourcePath::child(const QString& segment) const
{
    if (!isValid())
        return *this;
    if (auto error = validateSegment(segment))
        return invalid(*error);
    // Built at its final size: copying and then appending would allocate
    // twice for each.
    ResourcePath p;
    p.m_segments.reserve(m_segments.size() + 1);
    p.m_segments.append(m_segments);
    p.m_segments.append(segment);
    p.m_string.reserve(m_string.size() + 1 + segment.size());
    p.m_string.append(m_string);
    if (!m_string.isEmpty())
        p.m_string.append(QLatin1Char('/'));
    p.m_string.append(segment);
    return p;
}

ResourcePath ResourcePath::collection(const QString& id) const
{
    if (isValid() && m_segments.size() % 2 != 0)
        return invalid(Error::invalidArgument(QStringLiteral("A collection can only be below a document: %1").arg(toString())));
    return child(id);
}

ResourcePath ResourcePath::document(const QString& id) const
{
    if (isValid() && m_segments.size() % 2 != 1)
        return invalid(Error::invalidArgument(QStringLiteral("A document can only be inside a collection: %1").arg(toString())));
    return child(id);
}

ResourcePath ResourcePath::parent() const
{
    if (!isValid() || m_segments.isEmpty())
        return *this;
    ResourcePath p = *this;
    p.m_segments.removeLast();
    p.m_string.truncate(std::max<qsizetype>(0, p.m_string.size() - m_segments.last().size() - 1));
    return p;
}

bool ResourcePath::isPrefixOf(const ResourcePath& other) const
{
    if (m_segments.size() > other.m_segments.size())
        return false;
    for (qsizetype i = 0; i < m_segments.size(); ++i)
        if (m_segments[i] != other.m_segments[i])
            return false;
    return true;
}

} // namespace mk::docdb
