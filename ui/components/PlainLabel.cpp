/*
 * Builds labels and escapes text so that a user's words appear literally in Qt widgets that would
 * otherwise interpret markup or mnemonics.
 */
#include "ui/components/PlainLabel.h"

#include "ui/components/PixelFont.h"

#include <QLabel>
#include <QTextDocument>

namespace mk {

QLabel* makePlainLabel(const QString& text, int pixelSize, QFont::Weight weight, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(pixelFont(label->font(), pixelSize, weight));
    return label;
}

QString literalMnemonicText(const QString& text)
{
    QString literal = text;
    literal.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return literal;
}

QString plainToolTip(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    // WhiteSpacePre keeps runs of spaces and line breaks, which rich text would otherwise
    // collapse.
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

} // namespace mk
