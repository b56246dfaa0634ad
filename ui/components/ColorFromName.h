#pragma once

#include <QColor>
#include <QString>
#include <optional>

namespace mk {

// A stored project colour as a colour: "#" and hex digits through
// colorFromHex (always a colour, even for bad digits), else one of thirteen
// lower-cased system colour names, else none.
std::optional<QColor> colorFromName(const QString& name);

} // namespace mk
