/*
 * Turns the header text into notices by splitting in stages: commas part the notices, semicolons
 * part a notice into its kind and parameters, and an equals sign parts key from value. Each stage
 * trims spaces and tabs and drops what is empty or unreadable, so one bad notice leaves its
 * neighbours in place. The views point into a single decoded string that parse keeps alive until
 * it returns.
 */
#include "account/CorvaneDeprecationParser.h"

#include "account/CorvaneJSON.h"

#include <QHash>

namespace mk {

namespace {

// Returns a view into the caller's text, which must outlive it. The bounds tests make an all-blank
// text come out empty.
QStringView trimmed(QStringView text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && (text[b] == u' ' || text[b] == u'\t'))
        ++b;
    while (e > b && (text[e - 1] == u' ' || text[e - 1] == u'\t'))
        --e;
    return text.mid(b, e - b);
}

// An ISO 8601 internet date-time without fraction, else a bare calendar
// date read as midnight UTC.
std::optional<Timestamp> parseISO8601(QStringView text)
{
    if (auto t = CorvaneJSON::parseDateTime(text, false))
        return t;
    // Only the shape is checked here: "2031-04-05" becomes "2031-04-05T00:00:00Z", and
    // parseDateTime then judges the digits and the calendar.
    if (text.size() != 10 || text[4] != u'-' || text[7] != u'-')
        return std::nullopt;
    const QString full = text.toString() + QStringLiteral("T00:00:00Z");
    return CorvaneJSON::parseDateTime(full, false);
}

std::optional<CorvaneDeprecationNotice> parseSingle(QStringView text)
{
    QList<QStringView> pieces;
    for (QStringView piece : text.tokenize(u';', Qt::SkipEmptyParts)) {
        piece = trimmed(piece);
        if (!piece.isEmpty())
            pieces.append(piece);
    }
    if (pieces.isEmpty())
        return std::nullopt;
    const QString kind = pieces.first().toString().toLower();
    QHash<QString, QString> params;
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QStringView piece = pieces[i];
        qsizetype start = 0;
        // Leading equals signs are passed over, so "=a=b" gives key "a" and value "b". Later ones
        // stay in the value: "reason=x=y" gives "x=y".
        while (start < piece.size() && piece[start] == u'=')
            ++start;
        const qsizetype eq = piece.indexOf(u'=', start);
        if (eq < 0)
            continue;
        const QStringView key = trimmed(piece.mid(start, eq - start));
        const QStringView value = trimmed(piece.mid(eq + 1));
        if (key.isEmpty() || value.isEmpty())
            continue;
        // A repeated key keeps its last value.
        params.insert(key.toString().toLower(), value.toString());
    }
    const auto param = [&](const char* key) -> std::optional<QString> {
        const auto it = params.constFind(QLatin1String(key));
        if (it == params.constEnd())
            return std::nullopt;
        return *it;
    };
    if (kind == u"endpoint") {
        std::optional<QUrl> replacement;
        if (auto given = param("replacement")) {
            const QUrl url(*given, QUrl::StrictMode);
            // A relative address has no scheme and is dropped, but the notice itself still stands.
            if (url.isValid() && !url.scheme().isEmpty())
                replacement = url;
        }
        std::optional<Timestamp> expires;
        if (auto given = param("expires"))
            expires = parseISO8601(*given);
        return CorvaneDeprecationNotice::endpoint(std::move(replacement), expires, param("reason"));
    }
    if (kind == u"client") {
        auto minVersion = param("min-version");
        // The one parameter a client notice cannot do without; lacking it, the whole notice is
        // skipped.
        if (!minVersion)
            return std::nullopt;
        return CorvaneDeprecationNotice::client(*minVersion, param("current"), param("reason"));
    }
    return std::nullopt;
}

} // namespace

QList<CorvaneDeprecationNotice> CorvaneDeprecationParser::parse(std::optional<QByteArrayView> headerValue)
{
    QList<CorvaneDeprecationNotice> notices;
    if (!headerValue || headerValue->isEmpty())
        return notices;
    const QString text = QString::fromUtf8(*headerValue);
    for (QStringView part : QStringView(text).tokenize(u',', Qt::SkipEmptyParts)) {
        part = trimmed(part);
        if (part.isEmpty())
            continue;
        if (auto notice = parseSingle(part))
            notices.append(std::move(*notice));
    }
    return notices;
}

} // namespace mk
