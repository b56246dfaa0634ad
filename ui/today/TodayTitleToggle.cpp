#include "ui/today/TodayTitleToggle.h"

#include "ui/components/PixelFont.h"
#include "ui/theme/ThemeEnvironment.h"
#include "ui/today/TodayColors.h"
#include "ui/today/TodayModel.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVariantAnimation>

namespace mk {

namespace {

constexpr int kInsetX = 14;
constexpr int kInsetY = 8;
constexpr int kGap = 24;

QFont titleFont()
{
    return pixelFont(28, QFont::Bold);
}

QFont badgeFont()
{
    return pixelFont(14, QFont::Bold);
}

struct ToggleInk {
    QColor selected;
    QColor unselected;
};

ToggleInk inkFor(const TodayColors& c, AppearanceMode mode)
{
    return {mode == AppearanceMode::medium ? QColor(Qt::white) : c.accent, c.unselectedTitle};
}

} // namespace

TodayTitleButton::TodayTitleButton(const QString& title, QWidget* parent) : QAbstractButton(parent)
{
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void TodayTitleButton::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void TodayTitleButton::setBadge(int count)
{
    if (count == m_badge)
        return;
    const QSize hint = sizeHint();
    const QRect before = scaledBadgeArea();
    m_badge = count;
    m_badgeRect.reset();
    setAccessibleDescription(count > 0 ? QString::number(count) : QString());
    // A new count as wide as the old one lays nothing out again; only the
    // badge is drawn anew.
    if (sizeHint() != hint)
        updateGeometry();
    m_lastDrawnBadgeSize = drawnBadgeSize(m_badgeScale);
    m_lastDrawnBadgeArea = scaledBadgeArea();
    update(before.united(m_lastDrawnBadgeArea));
}

void TodayTitleButton::setBadgeScale(qreal scale)
{
    if (scale == m_badgeScale)
        return;
    // Each frame of the bounce redraws the badge alone, not the title. At
    // sixty frames a second most frames of the spring grow or shrink the
    // badge by less than a device pixel: a frame is drawn only when the
    // badge spans other whole pixels than the frame last drawn, and always
    // when it comes to rest.
    const QSize drawn = drawnBadgeSize(scale);
    const bool resting = scale == 1;
    m_badgeScale = scale;
    if (!resting && drawn == m_lastDrawnBadgeSize)
        return;
    const QRect before = m_lastDrawnBadgeArea;
    m_lastDrawnBadgeSize = drawn;
    m_lastDrawnBadgeArea = scaledBadgeArea();
    update(before.united(m_lastDrawnBadgeArea));
}

QSize TodayTitleButton::drawnBadgeSize(qreal scale) const
{
    const QSizeF b(badgeRect().size());
    const qreal dpr = devicePixelRatioF();
    return {qRound(b.width() * scale * dpr), qRound(b.height() * scale * dpr)};
}

bool TodayTitleButton::event(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange) {
        m_badgeRect.reset();
        m_titleArea.reset();
    }
    return QAbstractButton::event(event);
}

QRect TodayTitleButton::scaledBadgeArea() const
{
    const QRectF b(badgeRect());
    if (b.isEmpty())
        return {};
    QRectF scaled(0, 0, b.width() * m_badgeScale, b.height() * m_badgeScale);
    scaled.moveCenter(b.center());
    // The antialiased edge reaches past the exact outline.
    return scaled.toAlignedRect().adjusted(-2, -2, 2, 2);
}

QRect TodayTitleButton::badgeRect() const
{
    if (m_badge < 1)
        return {};
    if (m_badgeRect)
        return *m_badgeRect;
    const QFontMetrics title(titleFont());
    const QFontMetrics bm(badgeFont());
    const int w = bm.horizontalAdvance(QString::number(m_badge)) + 14;
    const int h = bm.height() + 4;
    const int x = title.horizontalAdvance(text()) + 6;
    // On the title's baseline.
    const int y = title.ascent() - bm.ascent() - 2;
    m_badgeRect = QRect(x, y, w, h);
    return *m_badgeRect;
}

QSize TodayTitleButton::sizeHint() const
{
    const QFontMetrics fm(titleFont());
    int w = fm.horizontalAdvance(text());
    if (const QRect b = badgeRect(); b.isValid())
        w = b.right() + 1 + 4;
    return {w, fm.height()};
}

void TodayTitleButton::paintEvent(QPaintEvent* event)
{
    // Each read of the environment walks up the widget tree: once a paint.
    const AppearanceMode mode = environmentAppearanceMode(this);
    const TodayColors c = TodayColors::of(environmentTheme(this), mode);
    const ToggleInk ink = inkFor(c, mode);
    const QColor color = m_selected ? ink.selected : ink.unselected;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A frame of the bouncing badge leaves the title's glyphs alone: laying
    // them out again is most of a paint.
    // At the top of its swing the badge's frame reaches over the title's
    // last letter, which is then drawn again: its glyphs are laid out once.
    if (!m_titleArea) {
        const QFont font = titleFont();
        const QFontMetrics fm(font);
        m_titleArea = TitleArea{fm.boundingRect(text()).translated(0, fm.ascent()).adjusted(-2, -2, 2, 2), {}};
        m_titleArea->glyphs.setTextFormat(Qt::PlainText);
        m_titleArea->glyphs.setText(text());
        m_titleArea->glyphs.prepare(QTransform(), font);
    }
    if (event->region().intersects(m_titleArea->area)) {
        p.setFont(titleFont());
        p.setPen(color);
        p.drawStaticText(QPointF(0, 0), m_titleArea->glyphs);
    }
    const QRect b = badgeRect();
    if (!b.isValid())
        return;
    const QColor fill = withAlpha(c.accent, m_selected ? 0.2 : 0.12);
    const QColor badgeInk = m_selected ? ink.selected : withAlpha(ink.selected, 0.6 * ink.selected.alphaF());
    if (m_badgeScale == 1) {
        paintBadge(p, b, fill, badgeInk);
        return;
    }
    // A frame of the bounce: the badge's outline and digits are laid out and
    // rasterised once for the whole bounce, each frame only shrinks them.
    constexpr qreal kLargest = 1.4;
    const qreal dpr = devicePixelRatioF();
    const BounceFrame::Key key{m_badge, fill.rgba(), badgeInk.rgba(), dpr, b.size()};
    if (key != m_bounceFrame.key || m_bounceFrame.picture.isNull()) {
        m_bounceFrame.key = key;
        QPixmap picture((QSizeF(b.size()) * kLargest * dpr).toSize());
        picture.setDevicePixelRatio(dpr);
        picture.fill(Qt::transparent);
        QPainter into(&picture);
        into.setRenderHint(QPainter::Antialiasing);
        into.scale(kLargest, kLargest);
        paintBadge(into, QRect(QPoint(0, 0), b.size()), fill, badgeInk);
        into.end();
        m_bounceFrame.picture = picture;
    }
    QRectF scaled(0, 0, b.width() * m_badgeScale, b.height() * m_badgeScale);
    scaled.moveCenter(QRectF(b).center());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(scaled, m_bounceFrame.picture, QRectF(m_bounceFrame.picture.rect()));
}

void TodayTitleButton::paintBadge(QPainter& p, const QRect& at, QColor fill, QColor ink) const
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(at), at.height() / 2.0, at.height() / 2.0);
    p.setFont(badgeFont());
    p.setPen(ink);
    p.drawText(at, Qt::AlignCenter, QString::number(m_badge));
    p.restore();
}

TodayTitleToggle::TodayTitleToggle(TodayModel& model, QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_panel(new QWidget(this)),
      m_today(new TodayTitleButton(QStringLiteral("Today"), m_panel)),
      m_inbox(new TodayTitleButton(QStringLiteral("Inbox"), m_panel)),
      m_pill(new QPushButton(this)),
      m_bounce(new QVariantAnimation(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* titles = new QHBoxLayout(m_panel);
    titles->setContentsMargins(kInsetX, kInsetY, kInsetX, kInsetY);
    titles->setSpacing(0);
    titles->addWidget(m_today, 0, Qt::AlignBottom);
    titles->addSpacing(kGap);
    titles->addWidget(m_inbox, 0, Qt::AlignBottom);
    m_panel->installEventFilter(this);
    row->addWidget(m_panel, 0, Qt::AlignBottom);
    row->addWidget(m_pill, 0, Qt::AlignVCenter);
    row->addStretch();

    m_pill->setCursor(Qt::PointingHandCursor);
    m_pill->setFlat(true);

    connect(m_today, &QAbstractButton::clicked, this, [this] { m_model.setViewMode(QStringLiteral("today")); });
    connect(m_inbox, &QAbstractButton::clicked, this, [this] { m_model.setViewMode(QStringLiteral("inbox")); });
    connect(m_pill, &QPushButton::clicked, this, [this] {
        if (m_model.isTodayMode())
            m_model.setIncludeUpcoming(!m_model.includeUpcoming());
        else
            m_model.setShowNoDueDateInInbox(!m_model.showNoDueDateInInbox());
    });

    // The badge springs to 1.3 and back while the model raises its bounce.
    m_bounce->setDuration(300);
    m_bounce->setEasingCurve(QEasingCurve::OutBack);
    connect(m_bounce, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { m_inbox->setBadgeScale(v.toReal()); });
    connect(&m_model, &TodayModel::inboxBadgeBounceChanged, this, [this] {
        m_bounce->stop();
        m_bounce->setStartValue(m_model.inboxBadgeBounce() ? 1.0 : 1.3);
        m_bounce->setEndValue(m_model.inboxBadgeBounce() ? 1.3 : 1.0);
        m_bounce->start();
    });
    connect(&m_model, &TodayModel::viewModeChanged, this, &TodayTitleToggle::refresh);
    connect(&m_model, &TodayModel::inboxCountChanged, this, &TodayTitleToggle::refresh);
    connect(&m_model, &TodayModel::entriesChanged, this, &TodayTitleToggle::refresh);
    refresh();
}

qreal TodayTitleToggle::diagonalMidX()
{
    // Asked at every paint of the panel, each frame of the badge's bounce
    // among them: measured once per font.
    struct Measured {
        QFont font;
        qreal x = -1;
    };
    thread_local Measured last;
    const QFont font = titleFont();
    if (last.x < 0 || font != last.font) {
        last.font = font;
        last.x = QFontMetricsF(font).horizontalAdvance(QStringLiteral("Today")) + kInsetX + kGap / 2.0;
    }
    return last.x;
}

void TodayTitleToggle::refresh()
{
    const bool today = m_model.isTodayMode();
    const bool on = today ? m_model.includeUpcoming() : m_model.showNoDueDateInInbox();
    // Every list change comes here: the environment is read once.
    const AppTheme theme = environmentTheme(this);
    const AppearanceMode mode = environmentAppearanceMode(this);
    const QString face = QStringLiteral("%1/%2/%3/%4/").arg(int(today)).arg(int(on)).arg(int(theme)).arg(int(mode));
    m_inbox->setBadge(m_model.inboxCount());
    // A click checks the pill by itself; it shows the setting still.
    if (m_pill->isChecked() != on)
        m_pill->setChecked(on);
    if (face == m_face)
        return;
    m_face = face;
    m_today->setSelected(today);
    m_inbox->setSelected(!today);
    m_pill->setText(today ? QStringLiteral("Upcoming") : QStringLiteral("No Date"));
    m_pill->setAccessibleName(m_pill->text());
    m_pill->setCheckable(true);
    m_pill->setChecked(on);
    const TodayColors c = TodayColors::of(theme, mode);
    const QColor onText = colorFromHex(preferredForegroundHex(mk::palette(theme).accent));
    const QString sheet = QStringLiteral("QPushButton { font-size: 12px; font-weight: 500; padding: 5px 10px;"
                                         " border: none; border-radius: 11px; color: %1; background: %2; }")
                              .arg(cssColor(on ? onText : c.dimmed),
                                   on ? cssColor(c.accent) : QStringLiteral("transparent"));
    // A style sheet set again restyles the pill: only when it changed.
    if (sheet != m_pill->styleSheet())
        m_pill->setStyleSheet(sheet);
    m_panel->update();
}

bool TodayTitleToggle::event(QEvent* event)
{
    if (event->type() == environmentChangeEventType())
        refresh();
    return QWidget::event(event);
}

bool TodayTitleToggle::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_panel && event->type() == QEvent::Paint) {
        const TodayColors c = TodayColors::of(environmentTheme(this), environmentAppearanceMode(this));
        const qreal dpr = m_panel->devicePixelRatioF();
        const PanelLook look{m_panel->size(), dpr, c.accent.rgba(), c.panelBorder.rgba(), m_model.isTodayMode()};
        // Every frame of the badge's bounce repaints the panel under it: the
        // antialiased outline and halves are drawn once per look and size.
        if (look != m_panelLook || m_panelPicture.isNull()) {
            m_panelLook = look;
            m_panelPicture = QPixmap(m_panel->size() * dpr);
            m_panelPicture.setDevicePixelRatio(dpr);
            m_panelPicture.fill(Qt::transparent);
            QPainter into(&m_panelPicture);
            paintPanel(into, c);
        }
        QPainter p(m_panel);
        p.drawPixmap(0, 0, m_panelPicture);
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

void TodayTitleToggle::paintPanel(QPainter& p, const TodayColors& c) const
{
    // The panel: two halves split by a line slanting from 8 px right of the
    // midpoint at the top to 8 px left of it at the bottom.
    const bool left = m_model.isTodayMode();
    const qreal w = m_panel->width();
    const qreal h = m_panel->height();
    const qreal mid = diagonalMidX();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 12, 12);
    p.setClipPath(clip);
    QPolygonF leftShape{{0, 0}, {mid + 8, 0}, {mid - 8, h}, {0, h}};
    QPolygonF rightShape{{mid + 8, 0}, {w, 0}, {w, h}, {mid - 8, h}};
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(c.accent, left ? 0.18 : 0.06));
    p.drawPolygon(leftShape);
    p.setBrush(withAlpha(c.accent, left ? 0.06 : 0.18));
    p.drawPolygon(rightShape);
    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c.panelBorder, 1));
    p.drawPath(clip);
}

} // namespace mk
