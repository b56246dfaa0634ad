/*
 * Builds the frame of a sharing card: a header button with icon, texts, badge and chevron, and
 * below it an open part holding a divider and the body. The constructor creates all the widgets
 * once; later calls only change texts, visibility and colours. A header click is passed on as
 * headerClicked and does not open the card itself, so the owner answers it with setExpanded.
 * applyColors is the one place that renders the icon and chevron, so changes of symbol, state or
 * theme all end there.
 */
#include "ui/sharing/SharingCard.h"

#include "ui/components/ColorRoles.h"
#include "ui/components/IconProvider.h"
#include "ui/components/Identifier.h"
#include "ui/sharing/SharingBadge.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace mk {

namespace {

// Makes a plain-text label, so a title containing markup is shown literally. It lets the mouse
// through, so a click on the words reaches the header button under them.
QLabel* headerText(int pixelSize, QFont::Weight weight, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    label->setFont(f);
    return label;
}

} // namespace

SharingCardHeader::SharingCardHeader(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Needs the header to have a layout already; SharingCard installs one right after creating the
// header.
QSize SharingCardHeader::sizeHint() const
{
    return layout()->totalSizeHint();
}

void SharingCardHeader::paintEvent(QPaintEvent*)
{
    // The labels inside draw everything; the card draws the frame.
}

SharingCard::SharingCard(const QString& headerIdentifier, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = identified(new SharingCardHeader(this), headerIdentifier);
    auto* row = m_headerRow = new QHBoxLayout(m_header);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    m_icon = new QLabel(m_header);
    m_icon->setFixedWidth(28);
    m_icon->setAlignment(Qt::AlignCenter);
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = headerText(16, QFont::Medium, m_header);
    m_subtitle = headerText(12, QFont::Normal, m_header);
    // Hidden until setHeader gets a subtitle, so that an empty second line takes no height.
    m_subtitle->hide();
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts);
    m_badge = new SharingBadge(m_header);
    m_badge->hide();
    row->addWidget(m_badge, 0, Qt::AlignVCenter);
    // The stretch follows the badge, which keeps the badge beside the title and pushes the chevron
    // to the right edge.
    row->addStretch(1);
    m_chevron = new QLabel(m_header);
    m_chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_chevron, 0, Qt::AlignVCenter);
    connect(m_header, &QAbstractButton::clicked, this, &SharingCard::headerClicked);
    column->addWidget(m_header);

    // Divider and body share this parent, so showing or hiding it switches both together.
    m_open = new QWidget(this);
    auto* open = new QVBoxLayout(m_open);
    open->setContentsMargins(0, 0, 0, 0);
    open->setSpacing(0);
    auto* dividerRow = new QHBoxLayout;
    dividerRow->setContentsMargins(16, 0, 16, 0);
    m_divider = new QWidget(m_open);
    m_divider->setFixedHeight(1);
    m_divider->setAutoFillBackground(true);
    dividerRow->addWidget(m_divider);
    open->addLayout(dividerRow);
    m_body = new QWidget(m_open);
    open->addWidget(m_body);
    m_open->hide();
    column->addWidget(m_open);
    applyColors();
}

void SharingCard::setHeader(const QString& symbol, const QString& title, const QString& subtitle)
{
    m_symbol = symbol;
    m_title->setText(title);
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
    // Its words are labels inside it: heard by the title, then the subtitle.
    m_header->setAccessibleName(title);
    m_header->setAccessibleDescription(subtitle);
    applyColors();
}

// The badge is taken out before the chevron's index is read. The row is icon 0, texts 1, badge 2,
// stretch 3, chevron 4; after the removal the chevron is at 3, so the badge goes in at 3, behind
// the stretch. A second call leaves the same order.
void SharingCard::placeBadgeAtEnd()
{
    m_headerRow->removeWidget(m_badge);
    m_headerRow->insertWidget(m_headerRow->indexOf(m_chevron), m_badge, 0, Qt::AlignVCenter);
}

void SharingCard::setExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    // Must be set before applyColors, because chevronSymbol reads it to pick the up or down mark.
    m_expanded = expanded;
    m_open->setVisible(expanded);
    applyColors();
}

void SharingCard::applyColors()
{
    const ColorRoles c = ColorRoles::of(this);
    // The pixmaps are rendered for the current pixel ratio, and stay as they are until applyColors
    // runs again.
    const qreal dpr = devicePixelRatioF();
    m_icon->setPixmap(IconProvider::shared().pixmap(m_symbol, c.accentMark(), 16, dpr));
    m_chevron->setPixmap(IconProvider::shared().pixmap(chevronSymbol(), c.secondaryText(), 12, dpr));
    ColorRoles::setTextColor(m_title, c.primaryText());
    ColorRoles::setTextColor(m_subtitle, c.secondaryText());
    // The divider is a plain widget that fills itself with its Window colour, so its line colour
    // is set through the palette.
    QPalette dp = m_divider->palette();
    dp.setColor(QPalette::Window, c.cardBorder());
    m_divider->setPalette(dp);
    update();
}

bool SharingCard::event(QEvent* event)
{
    if (event->type() == environmentChangeEventType())
        applyColors();
    return QWidget::event(event);
}

void SharingCard::paintEvent(QPaintEvent*)
{
    const ColorRoles c = ColorRoles::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c.cardBorder(), 1));
    p.setBrush(c.cardFill());
    // A 1 px pen is centred on its path, so the half-pixel inset keeps the line inside the widget:
    // at a width of 100 the path runs from 0.5 to 99.5 and the line covers the outermost pixels.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

} // namespace mk
