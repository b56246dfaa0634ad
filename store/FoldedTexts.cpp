/*
 * Folds a text on its first lookup and reuses the result; the returned reference points into the
 * hash, so use it before the next insertion or trim.
 */
#include "store/FoldedTexts.h"

#include "platform/TextUtil.h"

namespace mk {

const QString& FoldedTexts::folded(const QString& text)
{
    const Key key{text.constData(), text.size()};
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        it = m_entries.insert(key, Entry{text, TextUtil::lowercased(text)});
    return it->folded;
}

void FoldedTexts::trim(qsizetype limit)
{
    if (m_entries.size() <= limit)
        return;
    m_entries.removeIf([](const auto& entry) { return entry.value().original.isDetached(); });
}

} // namespace mk
