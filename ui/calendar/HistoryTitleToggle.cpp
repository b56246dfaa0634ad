/*
 * Draws a two-label switch whose look follows one number, m_leftWeight, between 0 and 1.
 * setLeftActive moves that number, at once or through the animation, and each step recolours the
 * labels and repaints the panel behind them. A click only emits modeChosen; the active side stays
 * as it is until setLeftActive is called. The labels hold on to the colours they are given, so a
 * theme change has to push new ones, while the panel looks its colours up as it paints.
 */
#include "ui/calendar/HistoryTitleToggle.h"

#include "ui/calendar/HistoryModel.h"
#include "ui/components/ColorRoles.h"
#include "ui/components/PixelFont.h"
#include "ui/theme/HexColor.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace mk {

namespace {

// Blends each channel by itself, alpha included, so colours of different opacity fade evenly: t =
// 0 gives `from`, t = 1 gives `to`, and alpha 0.5 to 1 at t = 0.5 gives 0.75.
QColor mix(const QColor& from, const QColor& to, qreal t)
{
    const auto lerp = [t](float a, float b) { return a + (b - a) * float(t); };
    QColor c;
    c.setRgbF(lerp(from.redF(), to.redF()), lerp(from.greenF(), to.greenF()), lerp(from.blueF(), to.blueF()),
              lerp(from.alphaF(), to.alphaF()));
    return c;
}

// A label drawn as plain text in one colour, with no chrome of its own.
class TitleLabelButton : public QAbstractButton {
public:
    TitleLabelButton(const QString& text, QWidget* parent) : QAbstractButton(parent)
    {
        setText(text);
        setAccessibleName(text);
        setCursor(Qt::PointingHandCursor);
        // Reached with Tab; a click leaves no focus ring behind.
        setFocusPolicy(Qt::TabFocus);
        setFont(pixelFont(font(), 28, QFont::Bold));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setColor(const QColor& color)
    {
        m_color = color;
        update();
    }
    const QColor& color() const { return m_color; }
    QSize sizeHint() const override
    {
        // Measured with the font paintEvent draws with; under the Fixed size policy this is also
        // the label's clickable size in the row.
        const QFontMetrics m(font());
        return {m.horizontalAdvance(text()), m.height()};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(m_color);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
        if (hasFocus()) {
            painter.setPen(QPen(m_color, 1, Qt::DotLine));
            // A 1-pixel pen draws one pixel past the rectangle's width and height, so the ring is
            // pulled in to keep its right and bottom edges visible.
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }

private:
    QColor m_color;
};

} // namespace

HistoryTitleToggle::HistoryTitleToggle(QWidget* parent)
    : QWidget(parent),
      m_left(new TitleLabelButton(QStringLiteral("Completed"), this)),
      m_right(new TitleLabelButton(QStringLiteral("Deleted"), this)),
      m_gap(new QWidget(this)),
      m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("history_titleToggle"));
    m_left->setObjectName(QStringLiteral("history_toggle_completed"));
    m_right->setObjectName(QStringLiteral("history_toggle_deleted"));
    m_gap->setFixedWidth(kGap);
    // The gap only reserves space for the slant; the mouse passes through it, so a click there
    // reaches neither label.
    m_gap->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(0);
    row->addWidget(m_left);
    row->addWidget(m_gap);
    row->addWidget(m_right);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    m_animation->setDuration(200);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_leftWeight = value.toReal();
        applyLabelColors();
        update();
    });
    connect(m_left, &QAbstractButton::clicked, this, [this] { emit modeChosen(HistoryModel::kCompleted); });
    connect(m_right, &QAbstractButton::clicked, this, [this] { emit modeChosen(HistoryModel::kDeleted); });
    // The labels start without a valid colour; this gives them the one for the initial weight of
    // 1, with "Completed" active.
    applyLabelColors();
}

void HistoryTitleToggle::setLeftActive(bool leftActive, bool animated)
{
    // A repeated call is dropped only when no fade is running. During one it goes through, so a
    // call with `animated` false can end the fade at its target at once.
    if (leftActive == m_leftActive && m_animation->state() != QAbstractAnimation::Running)
        return;
    m_leftActive = leftActive;
    // Stopped before the weight is set, or the next animation step would overwrite it.
    m_animation->stop();
    const qreal target = leftActive ? 1 : 0;
    if (!animated) {
        m_leftWeight = target;
        applyLabelColors();
        update();
        return;
    }
    // Starts from the present weight, not from the opposite end, so a switch reversed halfway does
    // not jump: turned back at 0.4, it runs from 0.4 to 1.
    m_animation->setStartValue(m_leftWeight);
    m_animation->setEndValue(target);
    m_animation->start();
}

// With the left margin of 14 and a label 90 wide, the gap starts at 104 and its middle is 104 + 12
// = 116.
qreal HistoryTitleToggle::diagonalMidX() const
{
    return m_gap->geometry().x() + m_gap->geometry().width() / 2.0;
}

// Both polygons use the same two points for the shared edge, so they meet exactly. For width 200,
// height 44 and midX 0 the split falls back to 100 and the edge runs from (108, 0) to (92, 44).
// The outer corners are square here; paintEvent rounds them with its clip.
std::pair<QPolygonF, QPolygonF> HistoryTitleToggle::panelHalves(qreal width, qreal height, qreal midX)
{
    const qreal split = midX > 0 ? midX : width / 2;
    QPolygonF left{QPointF(0, 0), QPointF(split + kSlant, 0), QPointF(split - kSlant, height), QPointF(0, height)};
    QPolygonF right{QPointF(split + kSlant, 0), QPointF(width, 0), QPointF(width, height),
                    QPointF(split - kSlant, height)};
    return {left, right};
}

QColor HistoryTitleToggle::activeTitleColor(AppTheme theme, AppearanceMode mode)
{
    return ColorRoles(theme, mode).accentMark();
}

QColor HistoryTitleToggle::inactiveTitleColor(AppearanceMode mode)
{
    switch (mode) {
    case AppearanceMode::dark: return ColorRoles::withOpacity(Qt::white, 0.5);
    case AppearanceMode::medium: return ColorRoles::withOpacity(Qt::white, 0.45);
    case AppearanceMode::light: break;
    }
    // Light mode leaves the switch and ends here, so a value outside the enum would get the light
    // colour too.
    return ColorRoles::withOpacity(ColorRoles::nearBlack(), 0.5);
}

QColor HistoryTitleToggle::panelOutlineColor(AppearanceMode mode)
{
    switch (mode) {
    case AppearanceMode::dark: return ColorRoles::withOpacity(Qt::white, 0.05);
    case AppearanceMode::medium: return ColorRoles::withOpacity(Qt::white, 0.09);
    case AppearanceMode::light: break;
    }
    return ColorRoles::withOpacity(colorFromHex(u"E5E7EB"), 0.5);
}

void HistoryTitleToggle::applyLabelColors()
{
    const AppTheme theme = environmentTheme(this);
    const AppearanceMode mode = environmentAppearanceMode(this);
    const QColor active = activeTitleColor(theme, mode);
    const QColor inactive = inactiveTitleColor(mode);
    // The two calls swap the ends of the blend, so the labels mirror each other: at weight 0.25
    // the left one is a quarter of the way to active and the right one three quarters. The casts
    // hold because the constructor creates both as TitleLabelButton.
    static_cast<TitleLabelButton*>(m_left)->setColor(mix(inactive, active, m_leftWeight));
    static_cast<TitleLabelButton*>(m_right)->setColor(mix(active, inactive, m_leftWeight));
}

void HistoryTitleToggle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorRoles roles = ColorRoles::of(this);
    // Half a pixel in on each side puts the 1-pixel outline on whole pixels and keeps it inside
    // the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath panel;
    panel.addRoundedRect(frame, 12, 12);

    // Read after layout, so the slant sits where the gap is now.
    const auto [left, right] = panelHalves(width(), height(), diagonalMidX());
    // The clip rounds the outer corners of the two halves. It is dropped again before the outline,
    // whose outer half lies beyond the path and would be cut off.
    painter.save();
    painter.setClipPath(panel);
    painter.setPen(Qt::NoPen);
    // Each tint runs from 0.06 when inactive to 0.18 when active; midway both are 0.12, so the sum
    // stays the same during the fade.
    painter.setBrush(roles.accent(0.06 + 0.12 * m_leftWeight));
    painter.drawPolygon(left);
    painter.setBrush(roles.accent(0.06 + 0.12 * (1 - m_leftWeight)));
    painter.drawPolygon(right);
    painter.restore();

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(panelOutlineColor(roles.mode()), 1));
    painter.drawPath(panel);
}

bool HistoryTitleToggle::event(QEvent* event)
{
    if (event->type() == environmentChangeEventType()) {
        applyLabelColors();
        update();
    }
    return QWidget::event(event);
}

} // namespace mk
