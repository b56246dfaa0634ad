/*
 * Draws the provider buttons by hand and stacks them in a column above a cancel link that starts
 * hidden. A click passes a busy check and leaves as tapped with the button's provider, while the
 * link's click leaves as cancelPending. setBusy is the one switch for the waiting state and drives
 * both the buttons and the link. Colours are fixed at construction from the given style, so
 * another scheme needs a new column.
 */
#include "ui/signin/CorvaneProviderButtons.h"

#include "ui/components/IconProvider.h"
#include "ui/components/PixelFont.h"
#include "ui/signin/GoogleGGlyph.h"

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace mk {

namespace {

QColor rgb(qreal r, qreal g, qreal b)
{
    return QColor::fromRgbF(r, g, b);
}

QFont titleFont()
{
    return pixelFont(14, QFont::DemiBold);
}

} // namespace

ProviderButton::ProviderButton(OAuthProviderHint provider, const QString& title, Look look, QWidget* parent)
    : QAbstractButton(parent), m_provider(provider), m_look(std::move(look))
{
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFont(titleFont());
    setMinimumHeight(48);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Repaints only on a real change. setBusy passes 0.55 or 1.0, which the relative qFuzzyCompare
// tells apart easily.
void ProviderButton::setDrawOpacity(qreal opacity)
{
    if (qFuzzyCompare(opacity, m_opacity))
        return;
    m_opacity = opacity;
    update();
}

// The 80 covers the icon, the gap and the side room: with an icon of 18 and the gap of 10, 52 are
// left, or 26 on each side.
QSize ProviderButton::sizeHint() const
{
    return {QFontMetrics(font()).horizontalAdvance(text()) + 80, 48};
}

void ProviderButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Set once for the painter, so the fill, outline, focus ring, icon and title fade together.
    p.setOpacity(m_opacity);
    const QRectF frame = QRectF(rect());
    QPainterPath shape;
    // The inset of half a unit keeps the outline, 1 wide and centred on the path, wholly inside
    // the widget.
    shape.addRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(shape, m_look.fill);
    if (m_look.outline.isValid()) {
        p.setPen(QPen(m_look.outline, 1));
        p.drawPath(shape);
    }
    // This class draws no style frame, so keyboard focus would be invisible without the ring. It
    // uses the text colour, which is chosen to stand out from the fill.
    if (hasFocus()) {
        QColor ring = m_look.text;
        ring.setAlphaF(0.35);
        p.setPen(QPen(ring, 2));
        p.drawRoundedRect(frame.adjusted(2, 2, -2, -2), 10, 10);
    }

    // Icon and title as one centred row, 10 apart.
    const QFontMetrics metrics(font());
    const int iconSide = m_provider == OAuthProviderHint::Google ? 18
                                                                 : (m_provider == OAuthProviderHint::Apple ? 17 : 16);
    const int textWidth = metrics.horizontalAdvance(text());
    const qreal rowWidth = iconSide + 10 + textWidth;
    // With a width of 300, an icon of 17 and a title 133 wide, the row is 160 and starts at 70.
    const qreal left = (frame.width() - rowWidth) / 2;
    const QRectF iconRect(left, (frame.height() - iconSide) / 2, iconSide, iconSide);
    if (m_provider == OAuthProviderHint::Google)
        GoogleGGlyph::paint(p, iconRect);
    else
        IconProvider::shared().paint(
            p, iconRect, m_provider == OAuthProviderHint::Apple ? u"apple.logo" : u"envelope.fill", m_look.text);
    p.setPen(m_look.text);
    p.setFont(font());
    // The 2 extra units leave room for a last glyph that reaches past its advance width; the title
    // is left-aligned, so they do not shift it.
    p.drawText(QRectF(iconRect.right() + 10, 0, textWidth + 2, frame.height()), Qt::AlignVCenter | Qt::AlignLeft,
               text());
}

CorvaneProviderButtons::CorvaneProviderButtons(CorvaneProviderButtonStyle style, QWidget* parent)
    : QWidget(parent), m_style(std::move(style))
{
    const bool dark = m_style.isDark();
    // A third colour left empty is an invalid QColor, which paintEvent takes as no outline. Of the
    // three buttons, only the Google one has an outline.
    m_apple = new ProviderButton(
        OAuthProviderHint::Apple, kAppleTitle,
        dark ? ProviderButton::Look{Qt::white, Qt::black, {}} : ProviderButton::Look{Qt::black, Qt::white, {}}, this);
    m_google = new ProviderButton(
        OAuthProviderHint::Google, kGoogleTitle,
        dark ? ProviderButton::Look{rgb(0.075, 0.075, 0.08), rgb(0.89, 0.89, 0.89), rgb(0.235, 0.251, 0.263)}
             : ProviderButton::Look{Qt::white, rgb(0.12, 0.12, 0.13), rgb(0.86, 0.87, 0.88)},
        this);
    m_email = new ProviderButton(
        OAuthProviderHint::Email, kEmailTitle,
        ProviderButton::Look{m_style.accent, dark ? QColor(Qt::white) : rgb(0.12, 0.10, 0.08), {}}, this);

    m_cancel = new QPushButton(kCancelTitle, this);
    m_cancel->setFlat(true);
    m_cancel->setAccessibleName(kCancelTitle);
    m_cancel->setCursor(Qt::PointingHandCursor);
    QFont cancelFont;
    cancelFont.setPixelSize(13);
    cancelFont.setWeight(QFont::Medium);
    m_cancel->setFont(cancelFont);
    QColor cancelColor = dark ? QColor(Qt::white) : rgb(0.12, 0.12, 0.13);
    cancelColor.setAlphaF(0.65);
    // HexArgb writes the alpha first, a form that Qt style sheets read: white at 0.65 becomes
    // #a6ffffff.
    m_cancel->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 4px 2px 2px 2px; }")
            .arg(cancelColor.name(QColor::HexArgb)));
    m_cancel->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(m_apple);
    layout->addWidget(m_google);
    layout->addWidget(m_email);
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);

    for (ProviderButton* button : {m_apple, m_google, m_email})
        connect(button, &QAbstractButton::clicked, this, [this, button] {
            // setBusy also disables the buttons. This check keeps tapped silent while busy even if
            // a caller re-enables one through button().
            if (!m_busy)
                emit tapped(button->provider());
        });
    connect(m_cancel, &QPushButton::clicked, this, &CorvaneProviderButtons::cancelPending);
}

// The cancellable argument counts only while busy: setBusy(false, true) still hides the link.
void CorvaneProviderButtons::setBusy(bool busy, bool cancellable)
{
    m_busy = busy;
    for (ProviderButton* button : {m_apple, m_google, m_email})
        button->setEnabled(!busy);
    m_apple->setDrawOpacity(busy ? 0.55 : 1.0);
    m_cancel->setVisible(busy && cancellable);
}

ProviderButton* CorvaneProviderButtons::button(OAuthProviderHint provider) const
{
    switch (provider) {
    case OAuthProviderHint::Apple: return m_apple;
    case OAuthProviderHint::Google: return m_google;
    case OAuthProviderHint::Email: return m_email;
    }
    // Reached only by a value that none of the cases above handles.
    return nullptr;
}

} // namespace mk
