/*
 * Turns texts into byte strings whose plain comparison gives the locale's order, and caches them
 * by text buffer. Without a collator, case-folded UTF-8 stands in, which ignores case but knows no
 * locale rules.
 */
#include "ui/tasks/CollationKeys.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace mk {

CollationKeys::CollationKeys()
{
    UErrorCode status = U_ZERO_ERROR;
    m_collator.reset(icu::Collator::createInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status)) {
        m_collator.reset();
        return;
    }
    // Secondary strength gives "a" and "A" one key and "á" another.
    m_collator->setStrength(icu::Collator::SECONDARY);
}

// Defined here because the header only declares Collator, and deleting it needs the full type.
CollationKeys::~CollationKeys() = default;

QByteArray CollationKeys::key(const QString& text)
{
    const Buffer buffer{text.constData(), text.size()};
    auto it = m_keys.find(buffer);
    if (it != m_keys.end())
        return it->key;
    QByteArray made = make(text);
    m_keys.insert(buffer, Entry{text, made});
    return made;
}

QByteArray CollationKeys::make(const QString& text) const
{
    QByteArray out;
    if (m_collator) {
        // `false` means not NUL-terminated; the characters are borrowed, so `text` must outlive
        // `s`.
        const icu::UnicodeString s(false, reinterpret_cast<const char16_t*>(text.utf16()), int32_t(text.size()));
        const int32_t size = m_collator->getSortKey(s, nullptr, 0);
        out.resize(size);
        m_collator->getSortKey(s, reinterpret_cast<uint8_t*>(out.data()), size);
        // The key ends with a NUL the comparison need not see.
        if (!out.isEmpty() && out.back() == '\0')
            out.chop(1);
    } else {
        out = text.toCaseFolded().toUtf8();
    }
    return out;
}

void CollationKeys::trim(qsizetype limit)
{
    if (m_keys.size() > limit)
        m_keys.clear();
}

} // namespace mk
