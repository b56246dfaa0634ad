/*
 * Builds a panel that tells why a task is missing from the list: a fixed row with the close button
 * above a scrolling column of icon, texts, reasons and buttons. The constructor fills in the texts
 * once and leaves the colours to applyColors(), which event() runs again on an environment change.
 * The frame and gradient belong to paintEvent(), which reads the theme anew at each paint. The
 * buttons end in accept() or reject(), the primary one after the caller's callback.
 */
#include "ui/today/TodayExplainerSheet.h"

#include "ui/components/IconProvider.h"
#include "ui/components/PlainLabel.h"
#include "ui/components/ThemedBackground.h"
#include "ui/theme/ThemeEnvironment.h"
#include "ui/today/TodayColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mk {

namespace {

// Wrapping lets a long text grow downward in the column, where it can be scrolled to, instead of
// widening the sheet.
QLabel* textLabel(QWidget* parent, int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QLabel* l = makePlainLabel(QString(), pixelSize, weight, parent);
    l->setWordWrap(true);
    return l;
}

} // namespace

TodayExplainerSheet::TodayExplainerSheet(const TodayTaskVisibilityExplainer& explainer,
                                         std::function<void(TodayTaskVisibilityExplainer::Action)> onPrimaryAction,
                                         QWidget* parent)
    : QDialog(parent), m_explainer(explainer)
{
    setObjectName(QStringLiteral("today_explainerSheet"));
    // A panel inside the screen, not a window: it never takes the keyboard
    // from the field the user types into. Its buttons answer the mouse.
    setWindowFlags(Qt::Widget);
    // QDialog makes itself a window even with a parent; the Qt::Widget type above undoes that, so
    // the sheet sits inside its parent. Without a parent it is still a window, and this attribute
    // then shows it without activating it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(explainer.title);
    resize(460, 520);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 8, 12, 0);
    bar->addStretch();
    m_close = new QPushButton(tr("Close"), this);
    m_close->setFlat(true);
    m_close->setCursor(Qt::PointingHandCursor);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    bar->addWidget(m_close);
    outer->addLayout(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    // The content follows the viewport's width, which the labels need in order to wrap; with the
    // horizontal bar off, text running past the edge could not be reached.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Left unfilled, so the gradient from paintEvent() shows through.
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    auto* header = new QVBoxLayout;
    header->setSpacing(10);
    m_icon = new QLabel(content);
    header->addWidget(m_icon);
    m_title = textLabel(content, 24, QFont::Bold);
    m_title->setText(explainer.title);
    header->addWidget(m_title);
    m_message = textLabel(content, 15);
    m_message->setText(explainer.message);
    header->addWidget(m_message);
    column->addLayout(header);

    auto* reasons = new QVBoxLayout;
    reasons->setSpacing(10);
    for (const QString& reason : explainer.reasons) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* bullet = new QLabel(content);
        // The 6-pixel dot starts 7 pixels down and ends at 13, beside the first line of the
        // 15-pixel text; top alignment keeps it there when the reason wraps.
        bullet->setContentsMargins(0, 7, 0, 0);
        bullet->setAlignment(Qt::AlignTop);
        auto* text = textLabel(content, 15);
        text->setText(reason);
        text->setAccessibleName(reason);
        row->addWidget(bullet, 0, Qt::AlignTop);
        row->addWidget(text, 1);
        reasons->addLayout(row);
        m_reasons.append(std::make_pair(bullet, text));
    }
    column->addLayout(reasons);

    // Needs both the action and its label; otherwise m_primary stays null, which applyColors()
    // checks for.
    if (explainer.primaryAction && explainer.primaryActionLabel) {
        m_primary = new QPushButton(*explainer.primaryActionLabel, content);
        m_primary->setCursor(Qt::PointingHandCursor);
        // Copied, as the click comes after the constructor's reference to the explainer may have
        // ended.
        const auto action = *explainer.primaryAction;
        connect(m_primary, &QPushButton::clicked, this, [this, action, onPrimaryAction] {
            // An empty std::function would throw when called. The callback runs while the sheet is
            // still open and must not delete it, since accept() follows.
            if (onPrimaryAction)
                onPrimaryAction(action);
            accept();
        });
        column->addWidget(m_primary);
    }
    m_gotIt = new QPushButton(tr("Got it"), content);
    m_gotIt->setCursor(Qt::PointingHandCursor);
    connect(m_gotIt, &QPushButton::clicked, this, &QDialog::accept);
    column->addWidget(m_gotIt);
    column->addStretch();
    scroll->setWidget(content);
    // QScrollArea::setWidget() switches the fill on, so it has to be turned off after that call.
    content->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);
    // Runs once all buttons exist, those in the scrolled content included. Buttons in a QDialog
    // are auto-default, so Enter could otherwise press one.
    for (QPushButton* b : findChildren<QPushButton*>()) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
    }
    // Comes last: it uses every label and button made above, and only m_primary may be null.
    applyColors();
}

void TodayExplainerSheet::applyColors()
{
    const AppTheme theme = environmentTheme(this);
    const AppearanceMode mode = environmentAppearanceMode(this);
    const TodayColors c = TodayColors::of(theme, mode);
    const QColor headerInk = mode == AppearanceMode::medium ? QColor(Qt::white) : c.accent;
    const QColor strong = c.primary;
    m_icon->setPixmap(IconProvider::shared().pixmap(u"tray.full.fill", headerInk, 26, devicePixelRatioF()));
    // Changes only the role a QLabel draws its text with and keeps the rest of its palette.
    const auto ink = [](QLabel* l, const QColor& col) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, col);
        l->setPalette(p);
    };
    ink(m_title, strong);
    ink(m_message, c.dimmed);
    for (const auto& [bullet, text] : m_reasons) {
        bullet->setPixmap(IconProvider::shared().pixmap(u"circle.fill", headerInk, 6, devicePixelRatioF()));
        ink(text, strong);
    }
    m_close->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; font-size: 14px; color: %1; }")
            .arg(cssColor(c.dimmed)));
    const QString shape = QStringLiteral("padding: 12px; border-radius: 14px; font-size: 15px; font-weight: 600;");
    if (m_primary) {
        // The qualifier is needed: inside a widget, plain palette would find QWidget::palette().
        const QColor onAccent = colorFromHex(preferredForegroundHex(mk::palette(theme).accent));
        m_primary->setStyleSheet(QStringLiteral("QPushButton { %1 border: none; background: %2; color: %3; }")
                                     .arg(shape, cssColor(c.accent), cssColor(onAccent)));
    }
    m_gotIt->setStyleSheet(QStringLiteral("QPushButton { %1 border: 1px solid %2; background: %3; color: %4; }")
                               .arg(shape, cssColor(c.cardBorder), cssColor(c.card), cssColor(strong)));
    // The frame and gradient are no widget property, so their repaint must be asked for.
    update();
}

void TodayExplainerSheet::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A one-pixel pen is centred on its path: at a width of 460 the frame runs from 0.5 to 459.5,
    // so the line covers whole pixels and is not cut off at the edge.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const AppTheme theme = environmentTheme(this);
    const AppearanceMode mode = environmentAppearanceMode(this);
    p.setPen(TodayColors::of(theme, mode).cardBorder);
    p.setBrush(themedGradient(theme, mode, frame));
    p.drawRoundedRect(frame, 14, 14);
}

bool TodayExplainerSheet::event(QEvent* event)
{
    if (event->type() == environmentChangeEventType())
        applyColors();
    return QDialog::event(event);
}

} // namespace mk
