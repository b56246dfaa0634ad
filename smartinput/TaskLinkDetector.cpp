/*
 * Cuts text into plain and link segments, and swaps links for tokens and back. segments does the
 * finding: a loose pattern proposes candidates, trimTrailing shortens them and validatedURL
 * accepts or rejects them; links and maskLinks build on its result. maskLinks puts a numbered
 * token in place of each link and escapes the text around it, and restoreLinks reverses both.
 * restoreLinks needs the spans from the same maskLinks call, since a token holds only an index
 * into them.
 */
#include "smartinput/TaskLinkDetector.h"

#include "platform/Regex.h"
#include "platform/TextUtil.h"

#include <algorithm>

namespace mk {

namespace {

// Private-use characters: no typed text needs them, so they can frame a
// link's index in masked text. Typed ones are escaped with kEscape.
constexpr char16_t kTokenOpen = 0xE000;
constexpr char16_t kTokenClose = 0xE001;
constexpr char16_t kEscape = 0xE002;
// These follow kEscape and tell which character was typed. They are not sentinels themselves, so
// escaped text holds no kTokenOpen or kTokenClose and cannot form a token.
constexpr char16_t kEscapedOpen = 0xE003;
constexpr char16_t kEscapedClose = 0xE004;
constexpr char16_t kEscapedEscape = 0xE005;

const Regex& candidateRegex()
{
    // Runs on to the next whitespace, so it also takes in closing punctuation and brackets;
    // trimTrailing removes those afterwards.
    static const Regex regex(QStringLiteral("\\bhttps?://\\S+"), RegexOption::CaseInsensitive);
    return regex;
}

const Regex& maskTokenRegex()
{
    static const Regex regex(QChar(kTokenOpen) + QStringLiteral("(\\d+)") + QChar(kTokenClose));
    return regex;
}

bool isTrailingPunctuation(QChar c)
{
    static const QString set = QStringLiteral(".,;:!?'\"");
    return set.contains(c);
}

// The opening partner of a closing bracket, or a null character.
QChar openerFor(QChar closer)
{
    switch (closer.unicode()) {
    case u')': return u'(';
    case u']': return u'[';
    case u'}': return u'{';
    case u'>': return u'<';
    default: return QChar();
    }
}

QString maskToken(qsizetype index)
{
    return QChar(kTokenOpen) + QString::number(index) + QChar(kTokenClose);
}

} // namespace

// Looks at the last character again after each cut, so mixed endings come off one by one.
// "/foo_(bar))." loses the full stop, then one bracket because there are two closers to one
// opener, and stops at "/foo_(bar)" where they balance.
QString TaskLinkDetector::trimTrailing(const QString& candidate)
{
    QString out = candidate;
    while (!out.isEmpty()) {
        const QChar last = out.back();
        if (isTrailingPunctuation(last)) {
            out.chop(1);
            continue;
        }
        const QChar opener = openerFor(last);
        if (opener.isNull())
            break;
        // A closer with a partner inside the link belongs to it, as in a
        // wiki path ending "_(bar)".
        if (out.count(opener) >= out.count(last))
            break;
        out.chop(1);
    }
    return out;
}

// The tolerant parse may adjust the URL, but segments keeps the typed characters as the segment's
// text.
std::optional<QUrl> TaskLinkDetector::validatedURL(const QString& candidate)
{
    const QUrl url(candidate, QUrl::TolerantMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    // A bare machine name is more often a typo than a link.
    const QString host = url.host();
    if (host.isEmpty() || !host.contains(QLatin1Char('.')))
        return std::nullopt;
    return url;
}

QString TaskLinkDetector::label(const QUrl& url)
{
    QString out = TextUtil::lowercased(url.host());
    if (out.startsWith(QLatin1String("www.")))
        out.remove(0, 4);
    // QUrl reports -1 when the link states no port.
    if (url.port() != -1)
        out += QLatin1Char(':') + QString::number(url.port());
    const QString path = url.path();
    // A lone "/" counts as no path, so it adds no ellipsis to the label.
    const bool hasPath = !path.isEmpty() && path != QLatin1String("/");
    if (hasPath || !url.query().isEmpty() || !url.fragment().isEmpty())
        out += QStringLiteral("/\u2026");
    return out;
}

QList<TaskLinkDetector::Segment> TaskLinkDetector::segments(const QString& text)
{
    QList<Segment> out;
    if (text.isEmpty())
        return out;
    // Every candidate holds "://"; most titles hold no link at all.
    if (!text.contains(QLatin1String("://"))) {
        out.append(Segment{text, Segment::Text{}});
        return out;
    }
    // The first character not yet placed in a segment. A rejected candidate leaves it where it is,
    // so no characters are lost.
    qsizetype cursor = 0;
    for (const RegexMatch& match : candidateRegex().allMatches(text)) {
        const TextRange range = match.range();
        const QString trimmed = trimTrailing(match.captured());
        const std::optional<QUrl> url = validatedURL(trimmed);
        if (!url)
            continue; // its characters join the next text segment
        if (cursor < range.position)
            out.append(Segment{text.mid(cursor, range.position - cursor), Segment::Text{}});
        out.append(Segment{trimmed, Link{*url, label(*url)}});
        // Moves past the trimmed link, not the whole match, so the punctuation cut from its end
        // opens the next text segment.
        cursor = range.position + trimmed.size();
    }
    if (cursor < text.size())
        out.append(Segment{text.mid(cursor), Segment::Text{}});
    return out;
}

QList<TaskLinkDetector::Link> TaskLinkDetector::links(const QString& text)
{
    QList<Link> out;
    for (const Segment& segment : segments(text)) {
        if (const Link* link = segment.link())
            out.append(*link);
    }
    return out;
}

QString TaskLinkDetector::escapeSentinels(const QString& text)
{
    auto isSentinel = [](QChar c) { return c == QChar(kTokenOpen) || c == QChar(kTokenClose) || c == QChar(kEscape); };
    if (std::none_of(text.cbegin(), text.cend(), isSentinel))
        return text;
    QString out;
    out.reserve(text.size() + 8);
    for (QChar c : text) {
        switch (c.unicode()) {
        case kTokenOpen: out.append(QChar(kEscape)).append(QChar(kEscapedOpen)); break;
        case kTokenClose: out.append(QChar(kEscape)).append(QChar(kEscapedClose)); break;
        case kEscape: out.append(QChar(kEscape)).append(QChar(kEscapedEscape)); break;
        default: out += c;
        }
    }
    return out;
}

QString TaskLinkDetector::unescapeSentinels(const QString& text)
{
    if (!text.contains(QChar(kEscape)))
        return text;
    QString out;
    out.reserve(text.size());
    // True when the last character read was a kEscape whose meaning depends on the next one.
    bool pending = false;
    for (QChar c : text) {
        if (!pending) {
            if (c == QChar(kEscape))
                pending = true;
            else
                out += c;
            continue;
        }
        pending = false;
        switch (c.unicode()) {
        case kEscapedOpen: out += QChar(kTokenOpen); break;
        case kEscapedClose: out += QChar(kTokenClose); break;
        case kEscapedEscape: out += QChar(kEscape); break;
        default:
            // Not an escape after all (the text was edited): keep both.
            out += QChar(kEscape);
            out += c;
        }
    }
    // The text ended straight after a kEscape, so there is nothing to decode and it is kept.
    if (pending)
        out += QChar(kEscape);
    return out;
}

TaskLinkDetector::MaskedText TaskLinkDetector::maskLinks(const QString& text)
{
    const QList<Segment> parts = segments(text);
    // Without links the text goes back unescaped and with no spans. restoreLinks returns its text
    // untouched when spans is empty, so these two shortcuts must change together.
    if (std::none_of(parts.cbegin(), parts.cend(), [](const Segment& s) { return s.isLink(); }))
        return {text, {}};
    MaskedText out;
    for (const Segment& segment : parts) {
        if (segment.isLink()) {
            // The token takes the list's size before the link is appended, which is the index the
            // link is about to get. Swapping the two lines would shift every token by one.
            out.masked += maskToken(out.spans.size());
            out.spans.append(segment.text);
        } else {
            out.masked += escapeSentinels(segment.text);
        }
    }
    return out;
}

// Follows the tokens as they now stand: a link whose token was deleted is left out, and one whose
// token was copied appears twice.
QString TaskLinkDetector::restoreLinks(const QString& text, const QStringList& spans)
{
    if (spans.isEmpty())
        return text;
    QString out;
    qsizetype cursor = 0;
    for (const RegexMatch& match : maskTokenRegex().allMatches(text)) {
        // ASCII digits only: a token with other digits was never ours.
        const std::optional<qint64> index = TextUtil::parseInteger(match.captured(1));
        // An index outside spans is not replaced; the token stays as part of the surrounding text.
        if (!index || *index < 0 || *index >= spans.size())
            continue;
        const TextRange range = match.range();
        if (cursor < range.position)
            out += unescapeSentinels(text.mid(cursor, range.position - cursor));
        // Added without unescaping, because maskLinks stores links as typed and escapes only the
        // text between them.
        out += spans.at(*index);
        cursor = range.end();
    }
    if (cursor < text.size())
        out += unescapeSentinels(text.mid(cursor));
    return out;
}

} // namespace mk
