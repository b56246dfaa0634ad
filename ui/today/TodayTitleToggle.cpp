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
    // Every change of the Inbox count comes here: the title is measured once.
    const QFontMetrics title(titleFont());
    const QSize hint = sizeHintFor(title);
    const QRect before = scaledBadgeArea(title);
    m_badge = count;
    setAccessibleDescription(count > 0 ? QString::number(count) : QString());
    // A new count as wide as the old one lays nothing out again; only the
    // badge is drawn anew.
    if (sizeHintFor(title) != hint)
        updateGeometry();
    update(before.united(scaledBadgeArea(title)));
}

void TodayTitleButton::setBadgeScale(qreal scale)
{
    if (scale == m_badgeScale)
        return;
    // Each frame of the bounce redraws the badge alone, not the title.
    const QFontMetrics title(titleFont());
    const QRect before = scaledBadgeArea(title);
    m_badgeScale = scale;
    update(before.united(scaledBadgeArea(title)));
}

QRect TodayTitleButton::scaledBadgeArea(const QFontMetrics& title) const
{
    const QRectF b(badgeRect(title));
    if (b.isEmpty())
        return {};
    QRectF scaled(0, 0, b.width() * m_badgeScale, b.height() * m_badgeScale);
    scaled.moveCenter(b.center());
    // The antialiased edge reaches past the exact outline.
    return scaled.toAlignedRect().adjusted(-2, -2, 2, 2);
}

QRect TodayTitleButton::badgeRect(const QFontMetrics& title) const
{
    if (m_badge < 1)
        return {};
    const QFontMetrics bm(badgeFont());
    const int w = bm.horizontalAdvance(QString::number(m_badge)) + 14;
    const int h = bm.height() + 4;
    const int x = title.horizontalAdvance(text()) + 6;
    // On the title's baseline.
    const int y = title.ascent() - bm.ascent() - 2;
    return {x, y, w, h};
}

QSize TodayTitleButton::sizeHint() const
{
    return sizeHintFor(QFontMetrics(titleFont()));
}

QSize TodayTitleButton::sizeHintFor(const QFontMetrics& fm) const
{
    int w = fm.horizontalAdvance(text());
    if (const QRect b = badgeRect(fm); b.isValid())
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
    const QFont tf = titleFont();
    const QFontMetrics fm(tf);
    const QPoint baseline(0, fm.ascent());
    // A frame of the bouncing badge leaves the title's glyphs alone: laying
    // them out again is most of a paint.
    if (event->region().intersects(fm.boundingRect(text()).translated(baseline).adjusted(-2, -2, 2, 2))) {
        p.setFont(tf);
        p.setPen(color);
        p.drawText(baseline, text());
    }
    const QRect b = badgeRect(fm);
    if (!b.isValid())
        return;
    p.save();
    p.translate(QRectF(b).center());
    p.scale(m_badgeScale, m_badgeScale);
    p.translate(-QRectF(b).center());
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(c.accent, m_selected ? 0.2 : 0.12));
    p.drawRoundedRect(QRectF(b), b.height() / 2.0, b.height() / 2.0);
    p.setFont(badgeFont());
    p.setPen(m_selected ? ink.selected : withAlpha(ink.selected, 0.6 * ink.selected.alphaF()));
    p.drawText(b, Qt::AlignCenter, QString::number(m_badge));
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
    return QFontMetricsF(titleFont()).horizontalAdvance(QStringLiteral("Today")) + kInsetX + kGap / 2.0;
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
        // The panel: two halves split by a line slanting from 8 px right of
        // the midpoint at the top to 8 px left of it at the bottom.
        const TodayColors c = TodayColors::of(environmentTheme(this), environmentAppearanceMode(this));
        const bool left = m_model.isTodayMode();
        const qreal w = m_panel->width();
        const qreal h = m_panel->height();
        const qreal mid = diagonalMidX();
        QPainter p(m_panel);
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
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace mk
