#pragma once

#include <QString>
#include <compare>
#include <optional>

namespace mk {

// Unicode-correct text operations on QString (UTF-16) that Qt either lacks or
// defines differently. Stateless; every function is safe from any thread.
class TextUtil {
public:
    TextUtil() = delete;

    // Trims spaces and tabs: U+0009 and every space separator (Zs: U+0020,
    // U+00A0, U+3000, ...). Line breaks stay.
    static QString trimmedWhitespaces(const QString& text);
    // Trims every Unicode White_Space character, line breaks included.
    static QString trimmedWhitespacesAndNewlines(const QString& text);

    // User-perceived characters (extended grapheme clusters): a flag, an emoji
    // ZWJ family or "e" with a combining accent each count once.
    static qsizetype graphemeCount(const QString& text);
    // The first `count` grapheme clusters of `text` (all of it when shorter).
    static QString graphemePrefix(const QString& text, qsizetype count);

    // Code-point order of the NFC forms, so composed and decomposed spellings
    // of one text are equal.
    static std::weak_ordering canonicalCompare(const QString& a, const QString& b);
    static bool canonicallyEqual(const QString& a, const QString& b);

    // Collation in a locale (empty: the default locale) ignoring case but not
    // accents, as a user expects a list sorted.
    static std::weak_ordering localizedCaseInsensitiveCompare(const QString& a, const QString& b,
                                                              const QString& localeId = {});
    // As localizedCaseInsensitiveCompare, with runs of digits compared by
    // value ("Task 2" before "Task 10"), as a file browser sorts names.
    static std::weak_ordering localizedStandardCompare(const QString& a, const QString& b,
                                                       const QString& localeId = {});
    // A key whose byte order is the order of localizedCaseInsensitiveCompare,
    // for lists sorted often: keys are made once and compared cheaply.
    static QByteArray localizedCaseInsensitiveSortKey(const QString& text, const QString& localeId = {});

    // Full Unicode lower-casing with no locale rules (the root locale): the
    // same result on every machine, e.g. for keys and keyword matching.
    static QString lowercased(const QString& text);

    // A decimal integer of ASCII digits with an optional leading '+' or '-',
    // nothing else (no spaces, no other scripts' digits); nothing when it
    // does not fit a qint64.
    static std::optional<qint64> parseInteger(const QString& text);

    // A count in decimal digits and its noun, singular for exactly one:
    // "1 task", "0 tasks", "12 tasks".
    static QString counted(qint64 count, const QString& singular, const QString& plural);
};

} // namespace mk
