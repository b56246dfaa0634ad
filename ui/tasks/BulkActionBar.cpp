/*
 * Draws a floating card with the bulk actions, a count and Done, and passes each click on as a
 * signal. It knows nothing of the tasks: the owner sets the count, shows and places the bar, and
 * acts on the signals. Icon and text colours are set in applyColors, at construction and on each
 * theme environment change, while the card's colours are looked up at every paint. The layout and
 * paintEvent share the margin constants, so that the buttons stay inside the card.
 */
#include "ui/tasks/BulkActionBar.h"

#include "ui/components/AppearanceColors.h"
#include "ui/components/IconProvider.h"
#include "ui/components/Identifier.h"
#include "ui/components/PixelFont.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>

namespace mk {

namespace {

// The space between the widget's edge and the painted card; the layout adds its own padding to it.
constexpr int kMarginH = 12;
constexpr int kMarginBottom = 8;

QToolButton* actionButton(const QString& text, const QString& identifier, QWidget* parent)
{
    auto* b = identified(new QToolButton(parent), identifier);
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setIconSize(QSize(20, 20));
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    QFont f = b->font();
    f.setPixelSize(11);
    b->setFont(f);
    b->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    return b;
}

// Sets both roles because the buttons draw their text with ButtonText and the count label with
// WindowText.
void tint(QWidget* w, const QColor& color)
{
    QPalette p = w->palette();
    p.setColor(QPalette::ButtonText, color);
    p.setColor(QPalette::WindowText, color);
    w->setPalette(p);
}

} // namespace

BulkActionBar::BulkActionBar(QWidget* parent) : BulkActionBar(QStringLiteral("allTasks"), true, parent) {}

BulkActionBar::BulkActionBar(const QString& screen, bool offersMove, QWidget* parent) : QWidget(parent)
{
    setObjectName(screen + QStringLiteral("_view_bulkBar"));
    auto* h = new QHBoxLayout(this);
    // Gives 32 at the sides, 14 above and 22 below, of which 12 at the sides and 8 below lie
    // outside the card.
    h->setContentsMargins(kMarginH + 20, 14, kMarginH + 20, 14 + kMarginBottom);
    h->setSpacing(20);
    // The screen's name starts each identifier, so "allTasks" gives "allTasks_button_bulkComplete"
    // and two screens' bars can be told apart.
    m_complete = actionButton(QStringLiteral("Complete"), screen + QStringLiteral("_button_bulkComplete"), this);
    m_delete = actionButton(QStringLiteral("Delete"), screen + QStringLiteral("_button_bulkDelete"), this);
    m_move = actionButton(QStringLiteral("Move"), screen + QStringLiteral("_button_bulkMove"), this);
    m_count = new QLabel(this);
    m_count->setTextFormat(Qt::PlainText);
    m_count->setFont(pixelFont(m_count->font(), 14, QFont::Medium));
    m_done = identified(new QPushButton(QStringLiteral("Done"), this), screen + QStringLiteral("_button_bulkDone"));
    m_done->setFlat(true);
    m_done->setCursor(Qt::PointingHandCursor);
    m_done->setFont(pixelFont(m_done->font(), 15, QFont::DemiBold));
    m_done->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    h->addWidget(m_complete);
    h->addWidget(m_delete);
    h->addWidget(m_move);
    // The button is made in either case, so applyColors can use it without a null test. When
    // hidden it takes no room in the layout.
    m_move->setVisible(offersMove);
    h->addStretch(1);
    h->addWidget(m_count);
    h->addWidget(m_done);
    connect(m_complete, &QToolButton::clicked, this, &BulkActionBar::completeClicked);
    connect(m_delete, &QToolButton::clicked, this, &BulkActionBar::deleteClicked);
    connect(m_move, &QToolButton::clicked, this, &BulkActionBar::moveClicked);
    connect(m_done, &QPushButton::clicked, this, &BulkActionBar::doneClicked);
    applyColors();
}

void BulkActionBar::setCount(int selected)
{
    m_count->setText(QString::number(selected) + QStringLiteral(" selected"));
}

QString BulkActionBar::countText() const
{
    return m_count->text();
}

bool BulkActionBar::event(QEvent* event)
{
    if (event->type() == environmentChangeEventType())
        applyColors();
    return QWidget::event(event);
}

void BulkActionBar::applyColors()
{
    const AppearanceColors c = AppearanceColors::of(this);
    const QColor red(0xFF, 0x3B, 0x30);
    const IconProvider& icons = IconProvider::shared();
    m_complete->setIcon(icons.icon("checkmark.circle", c.emphasis, 20));
    m_delete->setIcon(icons.icon("trash", red, 20));
    m_move->setIcon(icons.icon("folder", c.emphasis, 20));
    tint(m_complete, c.emphasis);
    tint(m_delete, red);
    tint(m_move, c.emphasis);
    tint(m_count, c.secondaryText);
    tint(m_done, c.emphasis);
    // The icons and palettes are set above, but the card reads its colours while painting and so
    // needs a repaint.
    update();
}

void BulkActionBar::paintEvent(QPaintEvent*)
{
    const AppearanceColors c = AppearanceColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A widget of 400 by 80 gets a card from x 12.5 to 387.5 and from y 4.5 to 71.5. The 4 points
    // on top leave some room for the shadow.
    const QRectF card = QRectF(rect()).adjusted(kMarginH + 0.5, 0.5 + 4, -kMarginH - 0.5, -kMarginBottom - 0.5);
    QPainterPath path;
    path.addRoundedRect(card, 16, 16);
    // A soft shadow lifted two points above the card.
    for (int i = 1; i <= 4; ++i) {
        // Each pass is larger and almost transparent, and the fills add up, so the shadow is
        // darkest near the card and fades outwards. The last one reaches 4 points past the sides,
        // 6 past the top and 2 past the bottom.
        QPainterPath shadow;
        shadow.addRoundedRect(card.adjusted(-i, -i - 2, i, i - 2), 16 + i, 16 + i);
        p.fillPath(shadow, QColor(0, 0, 0, 10));
    }
    // The card is opaque over the rows it floats above.
    p.fillPath(path, c.sheetBackground);
    // Goes on over the sheet colour, so the rows stay hidden even where this colour is
    // translucent.
    p.fillPath(path, c.cardFill);
    p.setPen(QPen(c.cardOutline, 1));
    p.drawPath(path);
}

} // namespace mk
