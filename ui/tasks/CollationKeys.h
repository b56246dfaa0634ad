#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>
#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Collator;
U_NAMESPACE_END

namespace mk {

// Sort keys of texts in the user's locale, ignoring case but not accents
// (the order TextUtil::localizedCaseInsensitiveCompare gives), made once per
// text: sorting thousands of titles then compares bytes, not strings. A
// text is known by its buffer, so a look-up hashes a pointer, not the
// characters; the entry keeps the text so its buffer cannot be reused.
class CollationKeys {
public:
    CollationKeys();
    ~CollationKeys();

    QByteArray key(const QString& text);
    // Forgets every key once more than `limit` texts are kept.
    void trim(qsizetype limit);

private:
    struct Buffer {
        const QChar* data = nullptr;
        qsizetype size = 0;
        friend bool operator==(const Buffer&, const Buffer&) = default;
        friend size_t qHash(const Buffer& b, size_t seed) { return qHashMulti(seed, quintptr(b.data), b.size); }
    };
    struct Entry {
        QString text;
        QByteArray key;
    };
    QByteArray make(const QString& text) const;

    std::unique_ptr<icu::Collator> m_collator;
    QHash<Buffer, Entry> m_keys;
};

} // namespace mk
