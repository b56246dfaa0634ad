/*
 * Shows a name in the middle of an otherwise empty widget and keeps its colour in step with the
 * light or dark appearance around it.
 */
#include "ui/shell/PlaceholderScreen.h"

#include "ui/components/PixelFont.h"
#include "ui/theme/HexColor.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QLabel>
#include <QVBoxLayout>

namespace mk {

PlaceholderScreen::PlaceholderScreen(const QString& name, const QString& identifier, QWidget* parent)
    : QWidget(parent), m_label(new QLabel(name, this))
{
    // Heard by the name it shows.
    setObjectName(identifier);
    setAccessibleName(name);
    m_label->setObjectName(identifier + QStringLiteral("_text_title"));
    // A name containing markup characters is shown literally.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setFont(pixelFont(m_label->font(), 20, QFont::DemiBold));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    applyTextColor();
}

QString PlaceholderScreen::name() const
{
    return m_label->text();
}

bool PlaceholderScreen::event(QEvent* event)
{
    // A new parent can bring a different appearance, so moving the widget counts as a change of
    // environment.
    if (event->type() == environmentChangeEventType() || event->type() == QEvent::ParentChange)
        applyTextColor();
    return QWidget::event(event);
}

void PlaceholderScreen::applyTextColor()
{
    const bool light = environmentAppearanceMode(this) == AppearanceMode::light;
    QColor color = light ? colorFromHex(u"111827") : QColor(Qt::white);
    // Applied to both colours, so the text is 60% opaque in either appearance.
    color.setAlphaF(0.6);
    // Starts from the label's own palette so that only the text colour changes.
    QPalette p = m_label->palette();
    p.setColor(QPalette::WindowText, color);
    m_label->setPalette(p);
}

} // namespace mk
