/*
 * Gives a button animated hover and press feedback by redrawing it through a graphics effect. Two
 * animations hold the hover and press progress between 0 and 1: an event filter drives the first,
 * the button's pressed and released signals the second. On each change look() turns both into
 * brightness, opacity and scale and hands them to the effect. The style object and the effect
 * belong to the button and are destroyed with it.
 */
#include "ui/components/InteractiveButtonStyle.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace mk {
namespace {

constexpr qreal kHoverBrightness = 0.04;
constexpr qreal kPressedOpacity = 0.72;
constexpr qreal kPressedScale = 0.985;

QEasingCurve easeOut()
{
    // The standard ease-out timing curve (0, 0, 0.58, 1).
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

} // namespace

InteractiveButtonLook interactiveButtonLook(qreal hoverProgress, qreal pressProgress)
{
    return {kHoverBrightness * hoverProgress, 1 - (1 - kPressedOpacity) * pressProgress,
            1 - (1 - kPressedScale) * pressProgress};
}

InteractiveButtonStyle* InteractiveButtonStyle::apply(QAbstractButton* button)
{
    return new InteractiveButtonStyle(button);
}

InteractiveButtonStyle::InteractiveButtonStyle(QAbstractButton* button)
    : QObject(button), m_button(button), m_hover(new QVariantAnimation(this)), m_press(new QVariantAnimation(this))
{
    auto* effect = new InteractiveButtonEffect(button);
    // The button takes ownership of the effect, and an effect it already had is deleted.
    button->setGraphicsEffect(effect);
    // Makes Qt send the HoverEnter and HoverLeave events that the filter handles.
    button->setAttribute(Qt::WA_Hover);
    pointerCursor(button);
    button->installEventFilter(this);
    for (QVariantAnimation* animation : {m_hover, m_press}) {
        animation->setDuration(kAnimationMs);
        animation->setEasingCurve(easeOut());
        // look() and animate() read the end value of an animation that is not running, so it must
        // be 0 before the first hover or press.
        animation->setStartValue(qreal(0));
        animation->setEndValue(qreal(0));
        connect(animation, &QVariantAnimation::valueChanged, effect, [this, effect] { effect->setLook(look()); });
    }
    connect(button, &QAbstractButton::pressed, this, [this] { animate(m_press, true); });
    connect(button, &QAbstractButton::released, this, [this] { animate(m_press, false); });
}

bool InteractiveButtonStyle::isPressed() const
{
    return m_button && m_button->isDown();
}

// Where the animations are heading, taken from the button's state; look() is where they stand at
// this moment.
InteractiveButtonLook InteractiveButtonStyle::targetLook() const
{
    return interactiveButtonLook(m_hovered ? 1 : 0, isPressed() ? 1 : 0);
}

InteractiveButtonLook InteractiveButtonStyle::look() const
{
    const auto progress = [](const QVariantAnimation* a) {
        return a->state() == QAbstractAnimation::Running ? a->currentValue().toReal() : a->endValue().toReal();
    };
    return interactiveButtonLook(progress(m_hover), progress(m_press));
}

void InteractiveButtonStyle::animate(QVariantAnimation* animation, bool on)
{
    // An animation cut short goes on from where it stood: a press released at 0.4 runs from 0.4 to
    // 0, still over the full kAnimationMs.
    const qreal from = animation->state() == QAbstractAnimation::Running ? animation->currentValue().toReal()
                                                                         : animation->endValue().toReal();
    animation->stop();
    animation->setStartValue(from);
    animation->setEndValue(on ? qreal(1) : qreal(0));
    animation->start();
}

void InteractiveButtonStyle::setHovered(bool hovered)
{
    // Enter and HoverEnter can both arrive for one crossing, and the second must not restart the
    // animation.
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    animate(m_hover, hovered);
}

bool InteractiveButtonStyle::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::HoverEnter: setHovered(true); break;
    case QEvent::Leave:
    case QEvent::HoverLeave:
    // Hiding counts as leaving, so the hover light is not carried over to the next show.
    case QEvent::Hide: setHovered(false); break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

void pointerCursor(QWidget* widget)
{
    widget->setCursor(Qt::PointingHandCursor);
}

InteractiveButtonEffect::InteractiveButtonEffect(QObject* parent) : QGraphicsEffect(parent) {}

void InteractiveButtonEffect::setLook(const InteractiveButtonLook& look)
{
    if (m_look == look)
        return;
    m_look = look;
    update();
}

void InteractiveButtonEffect::draw(QPainter* painter)
{
    // A default look needs no pixel work, so the source is drawn directly.
    if (m_look == InteractiveButtonLook{}) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
    if (source.isNull())
        return;
    // The loop below treats each pixel as a premultiplied 32-bit value, so the format is fixed
    // first.
    QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (m_look.brightness > 0) {
        // Brightness adds to each channel, in premultiplied form.
        const int add = qRound(m_look.brightness * 255);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = line[x];
                const int a = qAlpha(p);
                // The gain shrinks with alpha. At full hover add is 10, and a pixel of alpha 128
                // gains 10 * 128 / 255 = 5. Capping at a keeps every channel within its alpha, as
                // the premultiplied format requires, and leaves clear pixels clear.
                const int step = add * a / 255;
                line[x] = qRgba(qMin(qRed(p) + step, a), qMin(qGreen(p) + step, a), qMin(qBlue(p) + step, a), a);
            }
        }
    }
    const QRectF area(offset, QSizeF(image.size()) / image.devicePixelRatio());
    painter->save();
    // The pixmap and its offset are already in device coordinates, so keeping the painter's
    // transform would apply it twice.
    painter->setWorldTransform(QTransform());
    painter->setOpacity(painter->opacity() * m_look.opacity);
    // Scales about the centre: fully pressed, an area 200 px wide is drawn 197 px wide, 1.5 px in
    // on each side.
    painter->translate(area.center());
    painter->scale(m_look.scale, m_look.scale);
    painter->translate(-area.center());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(area.topLeft(), image);
    painter->restore();
}

} // namespace mk
