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
// text: sorting thousands of titles then compares bytes, not strings.
class CollationKeys {
public:
    CollationKeys();
    ~CollationKeys();

    const QByteArray& key(const QString& text);
    // Forgets every key once more than `limit` texts are kept.
    void trim(qsizetype limit);

private:
    std::unique_ptr<icu::Collator> m_collator;
    QHash<QString, QByteArray> m_keys;
};

} // namespace mk
