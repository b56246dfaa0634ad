#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <algorithm>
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
    // A stable sort of `items` by the key of the text `textOf(item)` gives.
    // The first eight key bytes as a number settle most comparisons without
    // touching the keys; keys are held by value, as the cache may grow (and
    // move its entries) while the list is keyed.
    template <typename T, typename TextOf>
    void sortByText(QList<T>& items, TextOf textOf)
    {
        struct Keyed {
            quint64 prefix;
            QByteArray key;
            T item;
        };
        QList<Keyed> keyed;
        keyed.reserve(items.size());
        for (const T& item : std::as_const(items)) {
            QByteArray k = key(textOf(item));
            quint64 prefix = 0;
            for (qsizetype i = 0; i < 8; ++i)
                prefix = (prefix << 8) | (i < k.size() ? quint8(k[i]) : 0);
            keyed.append({prefix, std::move(k), item});
        }
        std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
            if (a.prefix != b.prefix)
                return a.prefix < b.prefix;
            return a.key < b.key;
        });
        for (qsizetype i = 0; i < items.size(); ++i)
            items[i] = keyed[i].item;
    }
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
