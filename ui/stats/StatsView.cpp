/*
 * Shows the statistics as a scrolling column of sections and opens the share sheet from the streak
 * section. The model owns the figures: its changed signal leads to sync(), which copies the whole
 * state into widgets that were built once in the constructor. Sections and their states are paired
 * by position, so the model must keep their number and order. Colours take a separate path through
 * applyColors(), which runs at the end of construction and on each environment change.
 */
#include "ui/stats/StatsView.h"

#include "ui/components/AppearanceColors.h"
#include "ui/components/ColorRoles.h"
#include "ui/components/IconProvider.h"
#include "ui/components/PixelFont.h"
#include "ui/components/PlainLabel.h"
#include "ui/components/SheetPresenter.h"
#include "ui/stats/StatsScreenModel.h"
#include "ui/stats/StatsSection.h"
#include "ui/stats/StatsShareSheet.h"
#include "ui/stats/StatsStore.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mk {

StatsView::StatsView(Services services, QWidget* parent)
    : QWidget(parent),
      m_services(services),
      m_model(new StatsScreenModel(*new FirestoreStatsStore(*services.store, this), services.clock, this))
{
    setObjectName(QStringLiteral("stats_screen"));
    setAccessibleName(tr("Stats"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_title = makePlainLabel(QString(), 28, QFont::Bold, this);
    m_title->setText(tr("Stats"));
    m_title->setContentsMargins(16, 12, 16, 4);
    outer->addWidget(m_title);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(m_scroll);
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 0);
    column->setSpacing(20);
    // This is the only place where section widgets are created; later changes reach them through
    // setRows().
    for (const StatsSectionState& state : m_model->state().sections) {
        auto* block = new StatsSection(state, content);
        m_sections.append(block);
        column->addWidget(block);
    }
    // The title must equal the one in the model's state exactly, as section() compares the strings
    // and buildStreakPieces() needs the section it finds.
    buildStreakPieces(section(tr("Streak")));
    column->addSpacing(40 - column->spacing());
    column->addStretch(1);
    m_scroll->setWidget(content);
    // setWidget turns the content's own fill on; the screen paints its colour.
    content->setAutoFillBackground(false);
    outer->addWidget(m_scroll, 1);

    connect(m_model, &StatsScreenModel::changed, this, &StatsView::sync);
    // The first fill is done by hand, since sync() otherwise runs only when the model reports a
    // change.
    sync();
    applyColors();
}

StatsView::~StatsView() = default;

// Adds the large number with its unit above the streak rows and the share button below them. These
// pieces go into the card's own column, while rows live in their own layout, so rows added later
// do not disturb this order.
void StatsView::buildStreakPieces(StatsSection* streak)
{
    // For a nested layout, parentWidget() climbs to the widget that the outermost layout is
    // installed on, which gives the new pieces their parent.
    QWidget* card = streak->rowLayout()->parentWidget();
    auto* block = new QWidget(card);
    auto* row = new QHBoxLayout(block);
    row->setContentsMargins(0, 8, 0, 8);
    row->addStretch(1);
    m_streakNumber = makePlainLabel(QString(), 48, QFont::Bold, block);
    m_streakNumber->setObjectName(QStringLiteral("stats_text_currentStreak"));
    row->addWidget(m_streakNumber, 0, Qt::AlignBottom);
    m_streakUnit = makePlainLabel(QString(), 18, QFont::Medium, block);
    // Sits a little above the number's baseline.
    m_streakUnit->setContentsMargins(0, 0, 0, 4);
    row->addWidget(m_streakUnit, 0, Qt::AlignBottom);
    row->addStretch(1);
    // Index 0 puts the block ahead of everything already in the card; the button further down is
    // appended instead.
    streak->cardLayout()->insertWidget(0, block);

    m_share = new QPushButton(card);
    m_share->setObjectName(QStringLiteral("stats_button_shareStats"));
    m_share->setText(tr("Share Stats"));
    m_share->setFlat(true);
    m_share->setCursor(Qt::PointingHandCursor);
    m_share->setFont(pixelFont(m_share->font(), 14, QFont::Medium));
    m_share->setIconSize(QSize(14, 14));
    streak->cardLayout()->addSpacing(8);
    streak->cardLayout()->addWidget(m_share, 0, Qt::AlignHCenter);
    connect(m_share, &QPushButton::clicked, this, &StatsView::openShareSheet);
}

// Finds the position of the title among the model's states and returns the widget at that same
// position, or null if no title matches. Checking both sizes keeps the index valid in either list.
StatsSection* StatsView::section(const QString& title) const
{
    const QList<StatsSectionState>& states = m_model->state().sections;
    for (int i = 0; i < states.size() && i < m_sections.size(); ++i)
        if (states[i].title == title)
            return m_sections[i];
    return nullptr;
}

// Sets everything again without comparing old and new values, so it can be called at any time once
// the streak pieces exist.
void StatsView::sync()
{
    const StatsScreenState& state = m_model->state();
    for (int i = 0; i < state.sections.size() && i < m_sections.size(); ++i)
        m_sections[i]->setRows(state.sections[i].rows);
    m_streakNumber->setText(state.currentStreak);
    m_streakUnit->setText(state.streakUnit);
    m_share->setVisible(state.canShare);
}

void StatsView::applyColors()
{
    const AppearanceColors colors = AppearanceColors::of(this);
    ColorRoles::setTextColor(m_title, colors.primaryText);
    for (StatsSection* s : m_sections)
        s->applyColors(colors);
    ColorRoles::setTextColor(m_streakNumber, colors.emphasis);
    ColorRoles::setTextColor(m_streakUnit, colors.secondaryText);
    // The icon is a pixmap in a fixed colour, so it has to be made anew for each change of
    // colours.
    m_share->setIcon(
        QIcon(IconProvider::shared().pixmap(u"square.and.arrow.up", colors.emphasis, 14, devicePixelRatioF())));
    // A style sheet's repolish would drop a palette colour, so it says the colour too.
    m_share->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; padding: 4px; color: %1; }")
            .arg(colors.emphasis.name(QColor::HexArgb)));
    update();
}

// The sheet receives the same store, clock and desktop as this screen, so both work from the same
// data. Its parent is the window, not this view.
void StatsView::openShareSheet()
{
    // A sheet closed a moment ago may still await its deletion.
    if (isShowingShareSheet())
        return;
    StatsShareSheet::Services services{m_services.store, m_services.clock, m_services.desktop};
    m_sheet = new StatsShareSheet(services, window());
    SheetPresenter& sheets = SheetPresenter::orWindowModal(m_services.sheets);
    sheets.presentSheet(m_sheet, window());
}

// The pointer alone is not enough: a closed sheet may still exist, and the visibility test lets a
// new one open in the meantime.
bool StatsView::isShowingShareSheet() const
{
    return m_sheet && m_sheet->isVisible();
}

// Recolours first, then hands the event to QWidget so that the usual handling still takes place.
bool StatsView::event(QEvent* event)
{
    if (event->type() == environmentChangeEventType())
        applyColors();
    return QWidget::event(event);
}

// The check comes before the base call, so any change it brings is in the labels before the screen
// is painted.
void StatsView::showEvent(QShowEvent* event)
{
    // The day may have turned while the screen was away.
    m_model->refreshIfDayTurned();
    QWidget::showEvent(event);
}

// The scroll area's viewport and content have their own fill turned off, so the colour painted
// here shows behind the sections.
void StatsView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), AppearanceColors::of(this).sheetBackground);
}

} // namespace mk
