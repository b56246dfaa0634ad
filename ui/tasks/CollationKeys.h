#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <algorithm>
#include <memory>
#include <unicode/uversion.h>
#include <vector>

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
    // The sort moves small records (the first eight key bytes as a number
    // and the item's place), which settle most comparisons; only equal
    // prefixes look at the whole keys, and equal keys keep their places.
    template <typename T, typename TextOf>
    void sortByText(QList<T>& items, TextOf textOf)
    {
        struct Keyed {
            quint64 prefix;
            qsizetype index;
        };
        std::vector<QByteArray> keys;
        std::vector<Keyed> keyed;
        keys.reserve(size_t(items.size()));
        keyed.reserve(size_t(items.size()));
        for (qsizetype i = 0; i < items.size(); ++i) {
            keys.push_back(key(textOf(items[i])));
            const QByteArray& k = keys.back();
            quint64 prefix = 0;
            for (qsizetype b = 0; b < 8; ++b)
                prefix = (prefix << 8) | (b < k.size() ? quint8(k[b]) : 0);
            keyed.push_back({prefix, i});
        }
        std::sort(keyed.begin(), keyed.end(), [&keys](const Keyed& a, const Keyed& b) {
            if (a.prefix != b.prefix)
                return a.prefix < b.prefix;
            if (const int c = keys[size_t(a.index)].compare(keys[size_t(b.index)]); c != 0)
                return c < 0;
            return a.index < b.index;
        });
        QList<T> sorted;
        sorted.reserve(items.size());
        for (const Keyed& k : keyed)
            sorted.append(items[k.index]);
        items = std::move(sorted);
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
