#pragma once

#include "ui/components/PixelFont.h"

#include <QLabel>
#include <QVBoxLayout>

namespace mk {

// The column of a titled section on the appearance screens: its heading (or
// heading row) over its choices, 12 apart, flush with the section's edges.
inline QVBoxLayout* sectionStack(QWidget* section)
{
    auto* stack = new QVBoxLayout(section);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    return stack;
}

// The heading of such a section: small, bold and tracked, as plain text.
inline QLabel* sectionHeading(const QString& text, QWidget* parent)
{
    auto* heading = new QLabel(text, parent);
    heading->setTextFormat(Qt::PlainText);
    QFont font = pixelFont(heading->font(), 11, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    heading->setFont(font);
    return heading;
}

} // namespace mk
