#pragma once

#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace mk {

// A label that shows its text as plain text (never rich text: names and
// other people's words go through it) in the system font at a pixel size.
QLabel* makePlainLabel(const QString& text, int pixelSize, QFont::Weight weight, QWidget* parent);

} // namespace mk
