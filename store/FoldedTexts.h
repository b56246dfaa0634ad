#pragma once

#include <QHash>
#include <QString>

namespace mk {

// The lower-cased forms of texts searched again and again (task titles and
// notes), kept so each text is folded once, not on every keystroke. A text
// is known by its buffer; the entry holds the text, so that buffer cannot be
// freed and reused by another text while the entry lives.
class FoldedTexts {
public:
    const QString& folded(const QString& text);
    // Forgets texts that only this cache still holds, once it has grown
    // beyond `limit` entries.
    void trim(qsizetype limit);

private:
    struct Key {
        const QChar* data = nullptr;
        qsizetype size = 0;
        friend bool operator==(const Key&, const Key&) = default;
        friend size_t qHash(const Key& k, size_t seed) { return qHashMulti(seed, quintptr(k.data), k.size); }
    };
    struct Entry {
        QString original;
        QString folded;
    };
    QHash<Key, Entry> m_entries;
};

} // namespace mk
