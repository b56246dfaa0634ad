#include "store/SearchCorpus.h"

#include "platform/TextUtil.h"
#include "store/AsciiText.h"

#include <algorithm>
#include <cstring>

namespace mk {

namespace {

// Appends the lower-cased text; ASCII needs no case tables.
void appendLowered(QByteArray& out, const QString& text)
{
    if (isAscii(text)) {
        const qsizetype at = out.size();
        out.resize(at + text.size());
        char* p = out.data() + at;
        const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
        for (qsizetype i = 0; i < text.size(); ++i)
            p[i] = char(s[i] >= u'A' && s[i] <= u'Z' ? s[i] + (u'a' - u'A') : s[i]);
        return;
    }
    out += TextUtil::lowercased(text).toUtf8();
}

} // namespace

void SearchCorpus::rebuild(const TaskRefs& tasks, quint64 generation)
{
    m_text.clear();
    m_starts.clear();
    m_irregular.clear();
    m_starts.reserve(tasks.size() + 1);
    for (size_t i = 0; i < tasks.size(); ++i) {
        const MKTask& t = *tasks[i];
        m_starts.push_back(m_text.size());
        // A lone surrogate has no UTF-8 form: such a task is compared as text.
        const bool regular = (isAscii(t.title) || t.title.isValidUtf16()) &&
                             (!t.notes || isAscii(*t.notes) || t.notes->isValidUtf16());
        if (!regular) {
            m_irregular.push_back(quint32(i));
            m_text.append('\0').append('\0');
            continue;
        }
        appendLowered(m_text, t.title);
        m_text.append('\0');
        if (t.notes)
            appendLowered(m_text, *t.notes);
        m_text.append('\0');
    }
    m_starts.push_back(m_text.size());
    m_generation = generation;
    m_built = true;
}

std::optional<std::vector<quint32>> SearchCorpus::find(const QString& loweredNeedle) const
{
    const QByteArray needle = loweredNeedle.toUtf8();
    if (needle.contains('\0') || !loweredNeedle.isValidUtf16())
        return std::nullopt;
    std::vector<quint32> out;
    const size_t count = m_starts.size() - 1;
    if (needle.isEmpty()) {
        out.resize(count);
        for (size_t i = 0; i < count; ++i)
            out[i] = quint32(i);
        return out;
    }
    // A needle without NUL never spans two texts: every hit lies inside one
    // task's title or notes. After a hit the search goes on at the next task.
    const char* text = m_text.constData();
    qsizetype pos = 0;
    while (pos < m_text.size()) {
        const void* hit = memmem(text + pos, size_t(m_text.size() - pos), needle.constData(), size_t(needle.size()));
        if (!hit)
            break;
        const qsizetype offset = static_cast<const char*>(hit) - text;
        const size_t task = size_t(std::upper_bound(m_starts.begin(), m_starts.end(), offset) - m_starts.begin()) - 1;
        out.push_back(quint32(task));
        pos = m_starts[task + 1];
    }
    return out;
}

} // namespace mk
