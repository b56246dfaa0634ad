/*
 * A button made of a spinner, an icon and a title in one row, with an optional rounded fill behind
 * them. setLook() sets symbol, title, colour and loading state together, and the layout supplies
 * the size. The children draw the content, while paintEvent() draws only the fill.
 */
#include "ui/sharing/SharingActionButton.h"

#include "ui/components/BusySpinner.h"
#include "ui/components/ColorRoles.h"
#include "ui/components/IconProvider.h"
#include "ui/components/PixelFont.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace mk {

SharingActionButton::SharingActionButton(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // With a fixed policy the button takes exactly its sizeHint(), so the setters that alter
    // title, padding or font call updateGeometry().
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(8);
    m_spinner = new BusySpinner(Qt::white, 12, this);
    m_icon = new QLabel(this);
    m_title = new QLabel(this);
    // Plain text keeps a title that contains markup characters from being read as rich text.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(pixelFont(m_title->font(), 14, QFont::Medium));
    for (QWidget* w :
         {static_cast<QWidget*>(m_spinner), static_cast<QWidget*>(m_icon), static_cast<QWidget*>(m_title)}) {
        // Lets mouse events pass through the children, so that a press on the icon or title
        // reaches the button.
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(w, 0, Qt::AlignVCenter);
    }
    m_spinner->hide();
}

void SharingActionButton::setLook(const QString& symbol, int symbolPixelSize, const QString& title, const QColor& color,
                                  bool loading)
{
    m_symbol = symbol;
    m_loading = loading;
    // The base class keeps the text too, though paintEvent() does not draw it; it is what text()
    // returns and what assistive tools can read.
    setText(title);
    m_title->setText(title);
    ColorRoles::setTextColor(m_title, color);
    m_spinner->setColor(color);
    m_spinner->setVisible(loading);
    // Spinner and icon exclude each other. Loading with a symbol shows the spinner; not loading
    // with an empty symbol shows the title alone.
    const bool withIcon = !loading && !symbol.isEmpty();
    if (withIcon)
        m_icon->setPixmap(IconProvider::shared().pixmap(symbol, color, symbolPixelSize, devicePixelRatioF()));
    m_icon->setVisible(withIcon);
    updateGeometry();
}

void SharingActionButton::setPadding(const QMargins& padding)
{
    layout()->setContentsMargins(padding);
    updateGeometry();
}

QSize SharingActionButton::sizeHint() const
{
    return layout()->totalSizeHint();
}

void SharingActionButton::setTitleFont(int pixelSize, QFont::Weight weight)
{
    QFont f = m_title->font();
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    m_title->setFont(f);
    updateGeometry();
}

void SharingActionButton::setFill(const QColor& fill, int cornerRadius)
{
    m_fill = fill;
    m_cornerRadius = cornerRadius;
    // A fill does not affect the size, so a repaint is enough.
    update();
}

void SharingActionButton::paintEvent(QPaintEvent*)
{
    // The child labels draw the rest.
    if (m_fill.alpha() == 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_fill);
    p.drawRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
}

void SharingActionButton::changeEvent(QEvent* event)
{
    // Qt also sends this event when a parent is enabled or disabled, so the fading follows the
    // card's state as well.
    if (event->type() == QEvent::EnabledChange) {
        // A disabled action is drawn faded, as the platform draws a disabled
        // borderless button.
        if (isEnabled()) {
            // Passing null removes and deletes the installed effect, which is why a new one is
            // made each time the button is disabled.
            setGraphicsEffect(nullptr);
        } else {
            auto* fade = new QGraphicsOpacityEffect(this);
            fade->setOpacity(0.45);
            setGraphicsEffect(fade);
        }
    }
    QAbstractButton::changeEvent(event);
}

} // namespace mk
