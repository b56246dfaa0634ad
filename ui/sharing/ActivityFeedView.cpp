/*
 * Shows a project's activity as a scrolling list, or a centred notice when there is none. The
 * constructor builds both pages of a stack once; rebuild() then asks the model for its sections,
 * picks the page and, for a non-empty feed, replaces the whole list widget. It runs at
 * construction, at each show and whenever the model reports a change. The model is held by
 * reference and must outlive the view.
 */
#include "ui/sharing/ActivityFeedView.h"

#include "ui/components/IconProvider.h"
#include "ui/components/PixelFont.h"
#include "ui/sharing/ActivityFeedModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace mk {

namespace {

// Text sizes of the sheet, in device-independent pixels.
constexpr int kBody = 17;
constexpr int kSubheadline = 15;
constexpr int kCaption = 12;
constexpr int kCaption2 = 11;
constexpr int kHeader = 13;
constexpr int kEmptySymbol = 40;
constexpr int kRowSymbolFrame = 24;

QColor secondary()
{
    return QColor(0x8E, 0x8E, 0x93);
}
QColor tertiary()
{
    return QColor(0x8E, 0x8E, 0x93, 0x99);
}

// Writes the colour as a style sheet rule, alpha as a fraction: the tertiary grey's 0x99 is 153 of
// 255, so its rule ends in 0.6.
QString colorCss(const QColor& c)
{
    return QStringLiteral("color: rgba(%1, %2, %3, %4);").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Names and task titles come from other users.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setStyleSheet(colorCss(color));
    return label;
}

} // namespace

// Takes the tint as a plain int and casts it back to the model's enum; a number that matches no
// case falls through to the secondary grey.
QColor ActivityFeedView::colorOf(int tint)
{
    switch (ActivityFeedModel::Tint(tint)) {
    case ActivityFeedModel::Tint::green: return QColor(0x34, 0xC7, 0x59);
    case ActivityFeedModel::Tint::red: return QColor(0xFF, 0x3B, 0x30);
    case ActivityFeedModel::Tint::blue: return QColor(0x00, 0x7A, 0xFF);
    case ActivityFeedModel::Tint::orange: return QColor(0xFF, 0x95, 0x00);
    case ActivityFeedModel::Tint::secondary: break;
    }
    return secondary();
}

ActivityFeedView::ActivityFeedView(ActivityFeedModel& model, const IconProvider* icons, QWidget* parent)
    : QWidget(parent), m_model(model), m_icons(icons ? icons : &IconProvider::shared())
{
    setWindowTitle(QStringLiteral("Activity"));
    setObjectName(QStringLiteral("activityFeed"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);

    m_empty = new QWidget(m_stack);
    m_empty->setObjectName(QStringLiteral("activityFeed_empty"));
    auto* empty = new QVBoxLayout(m_empty);
    empty->setSpacing(12);
    // This stretch and the equal one after the caption share the spare height, which keeps the
    // notice vertically centred.
    empty->addStretch(1);
    auto* symbol = new QLabel(m_empty);
    symbol->setObjectName(QStringLiteral("activityFeed_emptySymbol"));
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setPixmap(m_icons->pixmap(u"clock.arrow.circlepath", secondary(), kEmptySymbol, devicePixelRatioF()));
    empty->addWidget(symbol);
    auto* title = plainLabel(QStringLiteral("No activity yet"), pixelFont(kSubheadline), secondary(), m_empty);
    title->setObjectName(QStringLiteral("activityFeed_emptyTitle"));
    title->setAlignment(Qt::AlignCenter);
    empty->addWidget(title);
    auto* caption = plainLabel(QStringLiteral("Activity will appear here when members make changes."),
                               pixelFont(kCaption), tertiary(), m_empty);
    caption->setObjectName(QStringLiteral("activityFeed_emptyCaption"));
    caption->setAlignment(Qt::AlignCenter);
    caption->setWordWrap(true);
    caption->setContentsMargins(40, 0, 40, 0);
    empty->addWidget(caption);
    empty->addStretch(1);
    m_stack->addWidget(m_empty);

    m_scroll = new QScrollArea(m_stack);
    m_scroll->setObjectName(QStringLiteral("activityFeed_list"));
    // Lets the list take the width of the viewport, which the wrapping sentences need in order to
    // break at its edge.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_stack->addWidget(m_scroll);

    connect(&m_model, &ActivityFeedModel::changed, this, &ActivityFeedView::rebuild);
    // Picks the first page at once, from whatever events the service already holds; the request to
    // follow the project waits for the first show.
    rebuild();
}

void ActivityFeedView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Asked before the rebuild, so events the service has by then are drawn at once; later ones
    // arrive through the model's changed signal.
    m_model.shown();
    // The day titles follow the clock: a sheet shown again after midnight
    // says "Yesterday" for what was "Today".
    rebuild();
}

// Builds one row as a child of m_list, so rebuild() must have created the new list before calling
// this; otherwise the row would belong to the old one.
QWidget* ActivityFeedView::rowWidget(const QString& symbolName, int tint, const QString& message, const QString& time)
{
    auto* row = new QWidget(m_list);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(16, 2, 16, 2);
    h->setSpacing(10);
    auto* symbol = new QLabel(row);
    symbol->setObjectName(QStringLiteral("activityFeed_rowSymbol"));
    // The fixed frame is wider than the 17-pixel symbol, so the texts of all rows start at the
    // same x whatever the symbol's shape.
    symbol->setFixedSize(kRowSymbolFrame, kRowSymbolFrame);
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setPixmap(m_icons->pixmap(symbolName, colorOf(tint), kBody, devicePixelRatioF()));
    // Keeps the colour readable from outside, as "#34c759" for green, since it cannot be told from
    // the pixmap directly.
    symbol->setProperty("tint", colorOf(tint).name());
    // Aligned to the top, so the symbol stays beside the first line when the sentence wraps.
    h->addWidget(symbol, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The palette colour is written into the label's style sheet here, so the row holds the colour
    // that was current when it was built.
    auto* sentence = plainLabel(message, pixelFont(kSubheadline), palette().color(QPalette::WindowText), row);
    sentence->setObjectName(QStringLiteral("activityFeed_rowMessage"));
    sentence->setWordWrap(true);
    texts->addWidget(sentence);
    auto* when = plainLabel(time, pixelFont(kCaption2), tertiary(), row);
    when->setObjectName(QStringLiteral("activityFeed_rowTime"));
    texts->addWidget(when);
    // The stretch factor gives the texts all the width left beside the symbol.
    h->addLayout(texts, 1);
    return row;
}

void ActivityFeedView::rebuild()
{
    const QList<ActivityFeedModel::Section> sections = m_model.sections();
    if (sections.isEmpty()) {
        // The previous list, if there was one, stays in the scroll area unseen until a later
        // rebuild with events replaces it.
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    // At most 50 rows: drawing them anew is cheaper than tracking them.
    m_list = new QWidget;
    // The layout is installed before the list goes into the scroll area, as QScrollArea requires
    // for the content to be sized and shown properly.
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 8, 0, 8);
    m_listLayout->setSpacing(6);
    for (const ActivityFeedModel::Section& section : sections) {
        auto* header = plainLabel(section.title, pixelFont(kHeader, QFont::DemiBold), secondary(), m_list);
        header->setObjectName(QStringLiteral("activityFeed_sectionHeader"));
        header->setContentsMargins(16, 8, 16, 2);
        m_listLayout->addWidget(header);
        for (const ActivityFeedModel::Row& r : section.rows)
            m_listLayout->addWidget(rowWidget(r.symbol, int(r.tint), r.message, r.time));
    }
    // The list is stretched to at least the height of the viewport; this takes up the spare space,
    // so a few rows stay together at the top.
    m_listLayout->addStretch(1);
    // The list was created without a parent, and the scroll area takes ownership here. Handing it
    // over complete means the old list stays in place until the new one is ready.
    m_scroll->setWidget(m_list); // deletes the previous list
    m_stack->setCurrentWidget(m_scroll);
}

} // namespace mk
