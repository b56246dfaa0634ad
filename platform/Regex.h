#pragma once

#include <QFlags>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace mk {

// A stretch of a QString in UTF-16 code units. A capture group that took no
// part in a match has position -1 and length 0.
struct TextRange {
    qsizetype position = -1;
    qsizetype length = 0;

    bool isFound() const { return position >= 0; }
    qsizetype end() const { return position + length; }
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// One match of a Regex: the whole match is group 0, capture groups 1...n.
class RegexMatch {
public:
    RegexMatch(QString subject, QList<TextRange> groups) : m_subject(std::move(subject)), m_groups(std::move(groups)) {}

    // Capture groups in the pattern, not counting group 0.
    int groupCount() const { return int(m_groups.size()) - 1; }
    // Out-of-range groups read as not found.
    TextRange range(int group = 0) const;
    // The text of a group; empty when the group did not take part.
    QString captured(int group = 0) const;

private:
    QString m_subject; // implicitly shared with the caller's string
    QList<TextRange> m_groups;
};

enum class RegexOption {
    CaseInsensitive = 0x1,
    // ^ and $ match at line ends too.
    Multiline = 0x2,
    // . matches line ends too.
    DotAll = 0x4,
};
Q_DECLARE_FLAGS(RegexOptions, RegexOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(RegexOptions)

// A regular expression in ICU syntax over UTF-16 text, compiled once. Values
// are cheap to copy and safe to use from several threads at once; each thread
// keeps one matcher per compiled pattern, so repeated calls are cheap too. An
// invalid pattern gives a Regex that never matches and reports why.
class Regex {
public:
    explicit Regex(const QString& pattern, RegexOptions options = {});

    bool isValid() const { return m_pattern != nullptr; }
    // Empty for a valid pattern.
    QString errorString() const { return m_error; }
    QString pattern() const { return m_source; }

    // The first match starting at or after `from` (earlier text still counts
    // for look-behind and \b).
    std::optional<RegexMatch> firstMatch(const QString& text, qsizetype from = 0) const;
    bool matches(const QString& text) const { return firstMatch(text).has_value(); }
    QList<RegexMatch> allMatches(const QString& text) const;

    // Every match replaced by `replacement`, where $n (or ${name}) stands for
    // a captured group and a backslash takes the next character literally.
    // Nothing when the template refers to a group the pattern lacks.
    std::optional<QString> replaceAll(const QString& text, const QString& replacement) const;

    // `literal` with every pattern metacharacter escaped, so the result
    // matches exactly that text.
    static QString escapedPattern(const QString& literal);

private:
    QString m_source;
    std::shared_ptr<const icu::RegexPattern> m_pattern;
    QString m_error;
};

} // namespace mk
