/*
 * Implements trimming, grapheme, comparison, case and number helpers, mostly on top of ICU. Text
 * normally goes to ICU as an alias of the caller's QString, so that string must outlive the call.
 * Break iterators and collators come from thread-local caches, so threads do not share them. When
 * ICU cannot supply one, the grapheme and collation functions fall back to plainer Qt results
 * instead of failing.
 */
#include "platform/TextUtil.h"

#include "platform/IcuString.h"
#include "platform/PerThreadCache.h"

#include <limits>
#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>

namespace mk {

namespace {

// Moves an index in from each end while the predicate holds. For text that is trimmed entirely,
// begin reaches end, the second loop does nothing and the result is empty.
template <typename Predicate>
QString trimmedBy(const QString& text, Predicate isTrimmed)
{
    // Every whitespace character lies in the BMP, so no surrogate half can
    // be trimmed by mistake.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text.at(begin).unicode()))
        ++begin;
    while (end > begin && isTrimmed(text.at(end - 1).unicode()))
        --end;
    // Untouched text is returned as it is, which shares the QString's data instead of copying it.
    return (begin == 0 && end == text.size()) ? text : text.mid(begin, end - begin);
}

// The caller's text is aliased, not copied; the iterator is pointed back at
// an empty text before the alias goes away.
class GraphemeIterator {
public:
    explicit GraphemeIterator(const QString& text) : m_text(icustr::alias(text))
    {
        // The cache is per thread and uses one fixed key, so keep only one GraphemeIterator alive
        // on a thread at a time: a second would ask for the same entry and set its own text on it.
        thread_local PerThreadCache<icu::BreakIterator> cache;
        m_iterator = cache.get(QStringLiteral("grapheme"), []() -> std::unique_ptr<icu::BreakIterator> {
            UErrorCode status = U_ZERO_ERROR;
            std::unique_ptr<icu::BreakIterator> it(
                icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
            if (U_FAILURE(status))
                return nullptr;
            return it;
        });
        if (m_iterator) {
            m_iterator->setText(m_text);
            m_iterator->first();
        }
    }
    ~GraphemeIterator()
    {
        // Static because the iterator keeps referring to the text it was last given, and it stays
        // in use after this object is gone.
        static const icu::UnicodeString empty;
        if (m_iterator)
            m_iterator->setText(empty);
    }
    GraphemeIterator(const GraphemeIterator&) = delete;
    GraphemeIterator& operator=(const GraphemeIterator&) = delete;

    bool isValid() const { return m_iterator != nullptr; }
    // The end of the next cluster, or -1 at the end of the text.
    int32_t next() { return m_iterator->next(); }

private:
    // A member, not a local, since the break iterator refers to this object for as long as it
    // walks the text.
    icu::UnicodeString m_text;
    icu::BreakIterator* m_iterator = nullptr;
};

const icu::Normalizer2* nfc()
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
    return U_SUCCESS(status) ? n : nullptr;
}

// Text already in NFC skips the normalizing pass. If ICU reports a failure the input comes back
// unnormalized, so a comparison still gets an answer.
icu::UnicodeString toNfc(const QString& text)
{
    const icu::UnicodeString input = icustr::alias(text);
    const icu::Normalizer2* normalizer = nfc();
    if (!normalizer)
        return input;
    UErrorCode status = U_ZERO_ERROR;
    if (normalizer->isNormalized(input, status) && U_SUCCESS(status))
        return input;
    status = U_ZERO_ERROR;
    icu::UnicodeString out = normalizer->normalize(input, status);
    return U_SUCCESS(status) ? out : input;
}

std::weak_ordering toOrdering(int c)
{
    return c < 0 ? std::weak_ordering::less : c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent;
}

// Returns a collator that the caller must not delete, or null when ICU cannot create one.
icu::Collator* collatorFor(const QString& localeId, bool numeric)
{
    thread_local PerThreadCache<icu::Collator> cache;
    const icu::Locale locale = localeId.isEmpty() ? icu::Locale::getDefault()
                                                  : icu::Locale(localeId.toUtf8().constData());
    // Digit handling is fixed when a collator is created, so it is part of the key: en_US gives
    // "en_US|n" with numeric order and "en_US|" without.
    const QString key = QString::fromLatin1(locale.getName()) + QLatin1String(numeric ? "|n" : "|");
    icu::Collator* collator = cache.get(key, [&]() -> std::unique_ptr<icu::Collator> {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(locale, status));
        if (U_FAILURE(status))
            return nullptr;
        // Secondary strength: base letters and accents count, case does not.
        c->setStrength(icu::Collator::SECONDARY);
        c->setAttribute(UCOL_NUMERIC_COLLATION, numeric ? UCOL_ON : UCOL_OFF, status);
        return c;
    });
    return collator;
}

std::weak_ordering collate(const QString& a, const QString& b, const QString& localeId, bool numeric)
{
    icu::Collator* collator = collatorFor(localeId, numeric);
    // This fallback ignores the locale and compares digits one by one, even when numeric order was
    // asked for.
    if (!collator)
        return toOrdering(a.compare(b, Qt::CaseInsensitive));
    UErrorCode status = U_ZERO_ERROR;
    return toOrdering(collator->compare(icustr::alias(a), icustr::alias(b), status));
}

} // namespace

QString TextUtil::trimmedWhitespaces(const QString& text)
{
    // Tab is a control character in Unicode, not a space separator, hence its own test.
    return trimmedBy(text, [](char16_t c) { return c == u'\t' || u_charType(c) == U_SPACE_SEPARATOR; });
}

QString TextUtil::trimmedWhitespacesAndNewlines(const QString& text)
{
    return trimmedBy(text, [](char16_t c) { return bool(u_isUWhiteSpace(c)); });
}

qsizetype TextUtil::graphemeCount(const QString& text)
{
    GraphemeIterator it(text);
    // Without an iterator the count is in UTF-16 units, so an emoji outside the BMP counts as 2.
    if (!it.isValid())
        return text.size();
    qsizetype count = 0;
    while (it.next() != icu::BreakIterator::DONE)
        ++count;
    return count;
}

QString TextUtil::graphemePrefix(const QString& text, qsizetype count)
{
    if (count <= 0)
        return {};
    GraphemeIterator it(text);
    if (!it.isValid())
        return text.left(count);
    qsizetype taken = 0;
    int32_t end = 0;
    // Each step moves end to the next cluster boundary. For "e" plus a combining accent followed
    // by "x", a count of 1 stops at end = 2, keeping the accent with its letter.
    while (taken < count) {
        const int32_t next = it.next();
        if (next == icu::BreakIterator::DONE)
            return text;
        end = next;
        ++taken;
    }
    return text.left(end);
}

std::weak_ordering TextUtil::canonicalCompare(const QString& a, const QString& b)
{
    // Plain UTF-16 order would differ: U+1F600 starts with the unit D83D and would sort before
    // U+FF21, though its code point is higher.
    return toOrdering(toNfc(a).compareCodePointOrder(toNfc(b)));
}

bool TextUtil::canonicallyEqual(const QString& a, const QString& b)
{
    return a == b || canonicalCompare(a, b) == 0;
}

std::weak_ordering TextUtil::localizedCaseInsensitiveCompare(const QString& a, const QString& b,
                                                             const QString& localeId)
{
    return collate(a, b, localeId, false);
}

std::weak_ordering TextUtil::localizedStandardCompare(const QString& a, const QString& b, const QString& localeId)
{
    return collate(a, b, localeId, true);
}

QByteArray TextUtil::localizedCaseInsensitiveSortKey(const QString& text, const QString& localeId)
{
    icu::Collator* collator = collatorFor(localeId, false);
    if (!collator)
        return text.toCaseFolded().toUtf8();
    const icu::UnicodeString source = icustr::alias(text);
    // A first guess at the size: 3 characters get 28 bytes. ICU returns the full length needed
    // even when the buffer is too small, so one retry at that length is enough.
    QByteArray key(qsizetype(text.size()) * 4 + 16, Qt::Uninitialized);
    int32_t needed = collator->getSortKey(source, reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
    if (needed > key.size()) {
        key.resize(needed);
        needed = collator->getSortKey(source, reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
    }
    // The key ends in a zero byte that plays no part in the order.
    key.resize(std::max(0, needed - 1));
    return key;
}

QString TextUtil::lowercased(const QString& text)
{
    // toLower works in place and may change the length, so it gets its own copy, not an alias of
    // the caller's text.
    icu::UnicodeString s = icustr::copy(text);
    s.toLower(icu::Locale::getRoot());
    return icustr::toQString(s);
}

std::optional<qint64> TextUtil::parseInteger(const QString& text)
{
    qsizetype i = 0;
    bool negative = false;
    if (!text.isEmpty() && (text.at(0) == u'+' || text.at(0) == u'-')) {
        negative = text.at(0) == u'-';
        i = 1;
    }
    if (i == text.size())
        return std::nullopt;
    // Accumulate negatively: the range of qint64 reaches one further below
    // zero than above it.
    qint64 value = 0;
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Tests before multiplying, so the arithmetic cannot overflow. With value at
        // -922337203685477580, digit 8 passes and gives exactly kMin, while digit 9 makes the
        // bound -922337203685477579 and is refused.
        if (value < (kMin + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    // "42" has become -4, then -42, and is negated here. kMin has no positive counterpart, so
    // 9223372036854775808 is refused without a minus sign and accepted with one.
    if (!negative) {
        if (value == kMin)
            return std::nullopt;
        value = -value;
    }
    return value;
}

QString TextUtil::counted(qint64 count, const QString& singular, const QString& plural)
{
    // The number is written without locale digits or group separators. Since only 1 takes the
    // singular, -1 takes the plural.
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? singular : plural);
}

} // namespace mk
