/*
 * Reduces errors to short, stable keys, so that repeats of one problem can be grouped. Messages
 * lose their variable parts, stack frames lose their parameters and return types, and the results
 * are hashed with SHA-256 and cut to a few hex digits. The fingerprint joins the normalized
 * message and the frame digest with the app's context. Changing any rule, its order or a separator
 * changes the keys of errors already known.
 */
#include "diagnostics/ErrorEventDigest.h"

#include "diagnostics/LoggedError.h"
#include "diagnostics/UtcTimeText.h"
#include "platform/Clock.h"
#include "platform/Crypto.h"
#include "platform/Regex.h"

#include <array>
#include <utility>

namespace mk {

namespace {

struct Replacement {
    Regex pattern;
    QString token;
};

const std::array<Replacement, 7>& messageReplacements()
{
    // Order matters, as each rule sees the output of those before it. Were the hex rule ahead of
    // the UUID rule, it would take a UUID's first eight digits and leave fragments. A decimal
    // number of eight or more digits becomes <hex>, so <n> is left with four to seven: 12345 gives
    // <n>, 12345678 gives <hex>.
    static const std::array<Replacement, 7> rules{{
        {Regex(QStringLiteral(R"([a-zA-Z0-9._%+\-]+@[a-zA-Z0-9.\-]+\.[a-zA-Z]{2,})")), QStringLiteral("<email>")},
        {Regex(QStringLiteral(R"(\d{4}-\d{2}-\d{2}[T ]\d{2}:\d{2}:\d{2}(?:\.\d+)?(?:Z|[+-]\d{2}:?\d{2})?)")),
         QStringLiteral("<ts>")},
        {Regex(QStringLiteral(R"([0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12})")),
         QStringLiteral("<uuid>")},
        {Regex(QStringLiteral(R"(ca_[0-9a-zA-Z-]+)")), QStringLiteral("<ca_id>")},
        {Regex(QStringLiteral(R"((?:[A-Za-z]:[\\\/]|\\\\|\/)[^\s,;\"'<>]+)")), QStringLiteral("<path>")},
        {Regex(QStringLiteral(R"(\b[0-9a-fA-F]{8,}\b)")), QStringLiteral("<hex>")},
        {Regex(QStringLiteral(R"(\b\d{4,}\b)")), QStringLiteral("<n>")},
    }};
    return rules;
}

// Splits at every white-space and line-break character, drops the empty
// pieces and joins the rest with single spaces.
QString collapseWhiteSpace(const QString& s)
{
    QString out;
    out.reserve(s.size());
    bool pendingSpace = false;
    for (QChar c : s) {
        if (c.isSpace()) {
            // Only noted here and written before the next visible character, so leading and
            // trailing white space vanish: "  a \n b " gives "a b".
            pendingSpace = !out.isEmpty();
            continue;
        }
        if (pendingSpace)
            out.append(QLatin1Char(' '));
        pendingSpace = false;
        out.append(c);
    }
    return out;
}

QString trimSpacesAndTabs(const QString& s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(s[begin]))
        ++begin;
    while (end > begin && blank(s[end - 1]))
        --end;
    return s.mid(begin, end - begin);
}

} // namespace

QString ErrorEventDigest::hexDigest(const QString& text, int n)
{
    // Each hex digit carries 4 bits, so 16 digits keep 64 bits of the hash.
    return QString::fromLatin1(Crypto::sha256(text.toUtf8()).toHex().left(n));
}

QString ErrorEventDigest::normalizeMessage(const QString& message, const std::optional<QString>& exceptionType)
{
    QString text = message;
    for (const Replacement& rule : messageReplacements()) {
        // The templates hold no group references or escapes, so they are
        // taken literally.
        if (auto replaced = rule.pattern.replaceAll(text, rule.token))
            text = std::move(*replaced);
    }
    text = text.toLower();
    text = collapseWhiteSpace(text);

    // A text under eight characters says too little to tell errors apart, so the exception type is
    // added: "Timeout" with type "NetError" gives "timeout NetError". The type keeps its case,
    // since lowercasing is already done.
    if (text.size() >= 8)
        return text;
    if (exceptionType && !exceptionType->isEmpty())
        return trimSpacesAndTabs(text + QLatin1Char(' ') + *exceptionType);
    // Without a type, a message of nothing but white space comes back as it was, not as an empty
    // template.
    if (text.isEmpty())
        return message.toLower();
    return text;
}

QString ErrorEventDigest::typeName(const LoggedError& error)
{
    const QStringList pieces = error.typeName.split(QStringLiteral("::"));
    const QString last = pieces.isEmpty() ? QString() : pieces.last();
    // "a::b::Failure" gives "Failure"; an empty name, or one ending in "::", gives "Error".
    return last.isEmpty() ? QStringLiteral("Error") : last;
}

QString ErrorEventDigest::computeFrameDigest(const QStringList& frames)
{
    static const Regex arrow(QStringLiteral(R"(\s*->.+)"));
    static const Regex parameters(QStringLiteral(R"(\(.*\))"));
    QStringList cleaned;
    // Only the first three frames count, so differences deeper in the stack don't split a group.
    for (const QString& frame : frames.mid(0, 3)) {
        // The arrow goes first, taking the return type with it, then everything from the first to
        // the last parenthesis: "Foo::bar(int) -> void" becomes "foo::bar". If a replacement
        // fails, the frame goes on as it was.
        QString f = arrow.replaceAll(frame, QString()).value_or(frame);
        f = parameters.replaceAll(f, QString()).value_or(f);
        cleaned << trimSpacesAndTabs(f).toLower();
    }
    return hexDigest(cleaned.join(QLatin1Char('|')), 12);
}

QString ErrorEventDigest::fingerprint(const QString& appSlug, const QString& platform, const QString& severity,
                                      const QString& category, const QString& messageTemplate,
                                      const std::optional<QString>& frameDigest)
{
    // A missing frame digest still takes its place as an empty last field, so the number of
    // separators stays fixed.
    const QString joined =
        QStringList{appSlug, platform, severity, category, messageTemplate, frameDigest.value_or(QString())}.join(
            QLatin1Char('|'));
    return hexDigest(joined, 16);
}

QString ErrorEventDigest::utcDateString(Timestamp now)
{
    return UtcTimeText::dayKey(now);
}

QString ErrorEventDigest::utcDateString()
{
    return utcDateString(Clock::system().now());
}

QString ErrorEventDigest::computeDailyToken(const QString& installId, Timestamp now)
{
    // The date is part of the hashed text, so an install keeps one token for a UTC day and gets
    // another the next day. The install id itself doesn't appear in the result.
    return hexDigest(installId + QLatin1Char('|') + utcDateString(now) + QLatin1Char('|') + kTelemetryLabel, 16);
}

QString ErrorEventDigest::computeDailyToken(const QString& installId)
{
    return computeDailyToken(installId, Clock::system().now());
}

} // namespace mk
