/*
 * Shows the smart input reference as a scrolling page: an intro, one card per section, then the
 * tips. The constructor sets up the scroll area and an empty column once, and rebuild() fills that
 * column from the fixed lists. Colours are written into each label's and card's style sheet as it
 * is made, so a change of theme or appearance means making the contents again. event() queues that
 * rebuild, while paintEvent() looks up the background colour at each paint.
 */
#include "ui/inputbar/SmartInputReferenceView.h"

#include "ui/inputbar/SmartInputReference.h"
#include "ui/theme/CssRgba.h"
#include "ui/theme/HexColor.h"
#include "ui/theme/InputBarColors.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>

namespace mk {

namespace colors = inputBarColors;

namespace {

struct SheetColours {
    QColor background, heading, body, keyword, cardFill, cardBorder;
};

// Picks the colours for one theme and mode. The returned braces follow the field order of
// SheetColours, two values to a line, so a new field must be added at the same place in all three
// lists.
SheetColours sheetColours(AppTheme theme, AppearanceMode mode)
{
    const ThemePalette& pal = palette(theme);
    switch (mode) {
    case AppearanceMode::dark:
        return {colorFromHex(pal.darkBottom),         Qt::white,
                colors::withOpacity(Qt::white, 0.7),  colorFromHex(pal.accent),
                colors::withOpacity(Qt::white, 0.06), colors::withOpacity(Qt::white, 0.1)};
    // Keywords are white here, where the other two modes use the theme's accent.
    case AppearanceMode::medium:
        return {colorFromHex(pal.mediumBottom),       Qt::white,
                colors::withOpacity(Qt::white, 0.8),  Qt::white,
                colors::withOpacity(Qt::white, 0.12), colors::withOpacity(Qt::white, 0.18)};
    // Light leaves the switch for the return below it, which also covers a value outside the enum,
    // so every path returns a full set.
    case AppearanceMode::light: break;
    }
    const QColor nearBlack = colorFromHex("111827");
    return {colorFromHex(pal.lightBottom), nearBlack, colors::withOpacity(nearBlack, 0.72),
            colorFromHex(pal.accent),      Qt::white, colorFromHex("E5E7EB")};
}

// Makes a wrapping label owned by the given parent. Plain text format keeps Qt from reading a
// string as rich text. The mono branch runs last and sets its own weight, so asking for both bold
// and mono gives Medium, not DemiBold.
QLabel* text(const QString& s, int pixelSize, const QColor& colour, QWidget* parent, bool bold = false,
             bool mono = false)
{
    auto* l = new QLabel(s, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    QFont f = l->font();
    f.setPixelSize(pixelSize);
    if (bold)
        f.setWeight(QFont::DemiBold);
    if (mono) {
        f.setFamily(QStringLiteral("monospace"));
        f.setStyleHint(QFont::Monospace);
        f.setWeight(QFont::Medium);
    }
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(cssRgba(colour)));
    return l;
}

} // namespace

SmartInputReferenceView::SmartInputReferenceView(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Smart Input"));
    setObjectName(QStringLiteral("smartInputReference"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // A bar that is always there keeps the viewport's width the same whether or not the page
    // overflows, so wrapped lines do not shift when the height changes.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    // Created without a parent because setWidget() below hands it to the scroll area. It and
    // m_stack must exist before rebuild() runs.
    m_page = new QWidget;
    m_page->setStyleSheet(QStringLiteral("background:transparent;"));
    m_stack = new QVBoxLayout(m_page);
    m_stack->setContentsMargins(0, 8, 0, 0);
    m_stack->setSpacing(24);
    scroll->setWidget(m_page);
    // The scroll area, its viewport and the page all have to be see-through, or they would cover
    // the colour paintEvent() fills in.
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    rebuild();
}

void SmartInputReferenceView::rebuild()
{
    // Taking the item out first leaves the layout with no pointer to the widget about to be
    // deleted. Deleting a section or the tips block takes its child labels and inner layouts
    // along; for the spacing and stretch items widget() is null, and deleting null does nothing.
    while (QLayoutItem* item = m_stack->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const SheetColours c = sheetColours(environmentTheme(this), environmentAppearanceMode(this));
    auto* intro = text(QStringLiteral("Type these keywords in the task input bar and they'll be automatically parsed "
                                      "into task properties."),
                       14, c.body, m_page);
    intro->setContentsMargins(16, 0, 16, 0);
    m_stack->addWidget(intro);
    const auto& sections = smartInputReferenceSections();
    for (int i = 0; i < sections.size(); ++i)
        m_stack->addWidget(referenceSection(sections[i].title, sections[i].emoji, i));

    auto* tips = new QWidget(m_page);
    auto* tipsLayout = new QVBoxLayout(tips);
    tipsLayout->setContentsMargins(16, 0, 16, 0);
    tipsLayout->setSpacing(8);
    tipsLayout->addWidget(text(QStringLiteral("Tips"), 16, c.heading, tips, true));
    for (const QString& tip : smartInputReferenceTips())
        tipsLayout->addWidget(tipRow(tip));
    m_stack->addWidget(tips);
    m_stack->addSpacing(40);
    // Takes up spare height when the window is taller than the page, so the sections stay packed
    // at the top.
    m_stack->addStretch();
    update();
}

// Title and emoji come from the caller, the rows from the list entry at sectionIndex, so all three
// must belong to the same section and the index must be within the list.
QWidget* SmartInputReferenceView::referenceSection(const QString& title, const QString& emoji, int sectionIndex)
{
    const SheetColours c = sheetColours(environmentTheme(this), environmentAppearanceMode(this));
    auto* section = new QWidget(m_page);
    section->setObjectName(QStringLiteral("smartInputReferenceSection"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 0, 16, 0);
    header->setSpacing(6);
    auto* emojiLabel = new QLabel(emoji, section);
    emojiLabel->setTextFormat(Qt::PlainText);
    header->addWidget(emojiLabel);
    header->addWidget(text(title, 16, c.heading, section, true), 1);
    layout->addLayout(header);

    auto* cardHolder = new QHBoxLayout;
    cardHolder->setContentsMargins(16, 0, 16, 0);
    auto* card = new QWidget(section);
    card->setObjectName(QStringLiteral("smartInputReferenceCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    // The object name selector limits the fill and border to the card itself; without a selector
    // the labels inside would inherit them.
    card->setStyleSheet(
        QStringLiteral("#smartInputReferenceCard{background:%1;border:1px solid %2;border-radius:12px;}")
            .arg(cssRgba(c.cardFill), cssRgba(c.cardBorder)));
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (const SmartInputReferenceItem& item : smartInputReferenceSections()[sectionIndex].items) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(16, 8, 16, 8);
        row->setSpacing(12);
        QLabel* keyword = text(item.keyword, 13, c.keyword, card, false, true);
        keyword->setObjectName(QStringLiteral("smartInputReferenceKeyword"));
        QLabel* description = text(item.description, 13, c.body, card);
        description->setObjectName(QStringLiteral("smartInputReferenceDescription"));
        for (QLabel* l : {keyword, description}) {
            // Ignoring the labels' own width lets the equal stretch factors split the row evenly,
            // so the columns line up from row to row. In a row 300 px wide, margins and spacing
            // take 16 + 16 + 12, leaving 128 for each column.
            l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        }
        row->addWidget(keyword, 1, Qt::AlignTop);
        row->addWidget(description, 1, Qt::AlignTop);
        rows->addLayout(row);
    }
    cardHolder->addWidget(card);
    layout->addLayout(cardHolder);
    return section;
}

QWidget* SmartInputReferenceView::tipRow(const QString& tip)
{
    const SheetColours c = sheetColours(environmentTheme(this), environmentAppearanceMode(this));
    auto* row = new QWidget(m_page);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // Top alignment keeps the bullet beside the first line when the tip wraps.
    layout->addWidget(text(QStringLiteral("\u2022"), 13, c.keyword, row), 0, Qt::AlignTop);
    QLabel* tipText = text(tip, 13, c.body, row);
    tipText->setObjectName(QStringLiteral("smartInputReferenceTip"));
    layout->addWidget(tipText, 1, Qt::AlignTop);
    return row;
}

bool SmartInputReferenceView::event(QEvent* event)
{
    // Every widget below gets the same event in one sweep; rebuilding at once
    // would delete widgets the sweep is about to reach.
    if (event->type() == environmentChangeEventType() && !m_rebuildPending) {
        // Further changes that arrive before the queued call runs are covered by that one rebuild.
        m_rebuildPending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before rebuilding, so a change arriving from here on can queue another
                // pass.
                m_rebuildPending = false;
                rebuild();
            },
            Qt::QueuedConnection);
    }
    return QWidget::event(event);
}

void SmartInputReferenceView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), sheetColours(environmentTheme(this), environmentAppearanceMode(this)).background);
}

} // namespace mk
