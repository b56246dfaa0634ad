#include "ui/components/PlainLabel.h"

#include <QLabel>

namespace mk {

QLabel* makePlainLabel(const QString& text, int pixelSize, QFont::Weight weight, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    label->setFont(f);
    return label;
}

} // namespace mk
