/*
 * Escapes in a single pass into a new string, so the "&" of a reference just written is not
 * escaped again.
 */
#include "cloud/identity/HtmlText.h"

namespace mk {

QString escapeHtml(const QString& text)
{
    QString out;
    // The extra eighth is only a guess at the growth; the string can still outgrow it.
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&#39;"); break;
        default: out += c;
        }
    }
    return out;
}

} // namespace mk
