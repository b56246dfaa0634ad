#pragma once

#include <QString>

namespace mk {

// Text placed in an HTML page, in element content or a quoted attribute:
// the five characters with a meaning there become character references.
QString escapeHtml(const QString& text);

} // namespace mk
