/*
 * Runs ICU regular expressions over QString text and hands the results back as UTF-16 ranges and
 * QStrings. The constructor compiles the pattern once; a search then goes through withMatcher,
 * which leases a matcher, runs the caller's lambda on it and passes the result out by value.
 * Matches are turned into RegexMatch objects while the matcher still stands on them, because its
 * next find overwrites the group positions. An invalid pattern leaves m_pattern null, and the
 * searches then return their empty results.
 */
#include "platform/Regex.h"

#include "platform/IcuString.h"
#include "platform/RegexMatcherLease.h"

#include <unicode/parseerr.h>
#include <unicode/regex.h>

namespace mk {

TextRange RegexMatch::range(int group) const
{
    if (group < 0 || group >= m_groups.size())
        return {};
    return m_groups.at(group);
}

QString RegexMatch::captured(int group) const
{
    const TextRange r = range(group);
    return r.isFound() ? m_subject.mid(r.position, r.length) : QString();
}

namespace {

uint32_t icuFlags(RegexOptions options)
{
    // The options are mapped one by one because their values are not ICU's bits: CaseInsensitive
    // is 1 here and 2 in ICU.
    uint32_t flags = 0;
    if (options.testFlag(RegexOption::CaseInsensitive))
        flags |= UREGEX_CASE_INSENSITIVE;
    if (options.testFlag(RegexOption::Multiline))
        flags |= UREGEX_MULTILINE;
    if (options.testFlag(RegexOption::DotAll))
        flags |= UREGEX_DOTALL;
    return flags;
}

RegexMatch currentMatch(const icu::RegexMatcher& matcher, const QString& subject)
{
    UErrorCode status = U_ZERO_ERROR;
    const int32_t groups = matcher.groupCount();
    QList<TextRange> ranges;
    ranges.reserve(groups + 1);
    for (int32_t g = 0; g <= groups; ++g) {
        // ICU reports -1 for a group that took no part. With (a)|(b) over "b", group 1 becomes the
        // default range and group 2 becomes position 0, length 1.
        const int64_t start = matcher.start64(g, status);
        const int64_t end = matcher.end64(g, status);
        if (U_FAILURE(status) || start < 0)
            ranges.append(TextRange{});
        else
            ranges.append(TextRange{qsizetype(start), qsizetype(end - start)});
        // ICU calls do nothing once status holds a failure, so without this one bad group would
        // blank all later ones.
        status = U_ZERO_ERROR;
    }
    return RegexMatch(subject, std::move(ranges));
}

// Runs `use(matcher, status)` on this thread's matcher of the pattern over
// `text`, or gives `none` when there is no pattern or no matcher. A matcher
// that `use` leaves with an ICU error is not handed out again.
template <typename T, typename Use>
T withMatcher(const RegexMatcherLease::Pattern& pattern, const QString& text, T none, Use use)
{
    if (!pattern)
        return none;
    // Declared before the lease so that it is destroyed after it: the matcher points at this
    // string until the lease lets it go.
    const icu::UnicodeString input = icustr::alias(text);
    RegexMatcherLease matcher(pattern, input);
    if (!matcher)
        return none;
    UErrorCode status = U_ZERO_ERROR;
    T result = use(*matcher, status);
    if (U_FAILURE(status))
        matcher.discard();
    return result;
}

} // namespace

Regex::Regex(const QString& pattern, RegexOptions options) : m_source(pattern)
{
    UParseError parseError{};
    UErrorCode status = U_ZERO_ERROR;
    std::shared_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icustr::copy(pattern), icuFlags(options), parseError, status));
    if (U_FAILURE(status) || !compiled) {
        m_error = QStringLiteral("invalid regular expression (%1) at offset %2")
                      .arg(QString::fromLatin1(u_errorName(status)))
                      .arg(parseError.offset);
        return;
    }
    m_pattern = std::move(compiled);
}

// A compiled RegexPattern is immutable and may hand out matchers to any
// thread; each call leases its thread's matcher of the pattern and points it
// at an alias of the caller's text.

std::optional<RegexMatch> Regex::firstMatch(const QString& text, qsizetype from) const
{
    // from may equal the text's size, since an empty match can sit at the end: $ over "abc" from 3
    // gives position 3, length 0.
    if (from < 0 || from > text.size())
        return std::nullopt;
    return withMatcher(m_pattern, text, std::optional<RegexMatch>(),
                       [&](icu::RegexMatcher& matcher, UErrorCode& status) -> std::optional<RegexMatch> {
                           const bool found = matcher.find(int64_t(from), status);
                           if (U_FAILURE(status) || !found)
                               return std::nullopt;
                           return currentMatch(matcher, text);
                       });
}

QList<RegexMatch> Regex::allMatches(const QString& text) const
{
    return withMatcher(m_pattern, text, QList<RegexMatch>(), [&](icu::RegexMatcher& matcher, UErrorCode& status) {
        QList<RegexMatch> out;
        // Each find goes on from the previous match and steps past an empty one, so x* over "ab"
        // ends after three empty matches.
        while (matcher.find(status) && U_SUCCESS(status))
            out.append(currentMatch(matcher, text));
        return out;
    });
}

std::optional<QString> Regex::replaceAll(const QString& text, const QString& replacement) const
{
    return withMatcher(m_pattern, text, std::optional<QString>(),
                       [&](icu::RegexMatcher& matcher, UErrorCode& status) -> std::optional<QString> {
                           const icu::UnicodeString result = matcher.replaceAll(icustr::alias(replacement), status);
                           if (U_FAILURE(status))
                               return std::nullopt;
                           return icustr::toQString(result);
                       });
}

QString Regex::escapedPattern(const QString& literal)
{
    static const QString metacharacters = QStringLiteral("\\^$.|?*+()[]{}");
    QString out;
    // No character grows to more than two, so one allocation is enough.
    out.reserve(literal.size() * 2);
    for (QChar c : literal) {
        if (metacharacters.contains(c))
            out.append(QLatin1Char('\\'));
        out.append(c);
    }
    return out;
}

} // namespace mk
