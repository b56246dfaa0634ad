/*
 * Shows one section of the statistics screen: a symbol and title over a card of labelled values.
 * Rows are kept by label in m_rowsByLabel and made the first time a label appears; setRows() then
 * changes their values and visibility instead of building them again. Colours arrive separately
 * through applyColors(), before or after the rows, and are remembered for rows still to come.
 */
#include "ui/stats/StatsSection.h"

#include "ui/components/AppearanceColors.h"
#include "ui/components/ColorRoles.h"
#include "ui/components/IconProvider.h"
#include "ui/components/PlainLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace mk {

namespace {

// The card behind the rows: a filled rounded rectangle with a hairline.
class Card : public QWidget {
public:
    // Keeps pointers to the section's own colours, so the card reads their current values at each
    // paint. The section has to outlive it, which holds as the card is its child.
    explicit Card(QWidget* parent, const QColor* fill, const QColor* outline)
        : QWidget(parent), m_fill(fill), m_outline(outline)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel inwards, so the one-wide outline falls on whole pixels and is not cut at
        // the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(*m_outline, 1));
        p.setBrush(*m_fill);
        p.drawRoundedRect(box, 12, 12);
    }

private:
    const QColor* m_fill;
    const QColor* m_outline;
};

} // namespace

StatsSection::StatsSection(const StatsSectionState& state, QWidget* parent) : QWidget(parent), m_icon(state.icon)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_symbol = new QLabel(this);
    m_symbol->setFixedSize(14, 14);
    header->addWidget(m_symbol);
    m_title = makePlainLabel(QString(), 14, QFont::DemiBold, this);
    m_title->setText(state.title.toUpper());
    header->addWidget(m_title);
    header->addStretch(1);
    column->addLayout(header);

    m_cardWidget = new Card(this, &m_fill, &m_outline);
    m_card = new QVBoxLayout(m_cardWidget);
    m_card->setContentsMargins(16, 16, 16, 16);
    m_card->setSpacing(0);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(0);
    m_card->addLayout(m_rows);
    column->addWidget(m_cardWidget);
    // Comes last, because row() puts its widgets into m_cardWidget and m_rows.
    setRows(state.rows);
}

// Finds the row for a label or makes it. The reference leads into the map, and setRows() is done
// with it before asking for the next.
StatsSection::Row& StatsSection::row(const QString& label)
{
    auto found = m_rowsByLabel.find(label);
    if (found != m_rowsByLabel.end())
        return *found;
    auto* widget = new QWidget(m_cardWidget);
    auto* line = new QHBoxLayout(widget);
    line->setContentsMargins(0, 4, 0, 4);
    auto* name = makePlainLabel(QString(), 16, QFont::Normal, widget);
    name->setText(label);
    auto* value = makePlainLabel(QString(), 20, QFont::DemiBold, widget);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Heard as the number it shows, labelled by the row's name (a name of
    // its own would hide the number from a screen reader).
    name->setBuddy(value);
    line->addWidget(name);
    line->addStretch(1);
    line->addWidget(value);
    // A row that first shows after the colours were set takes them at once.
    if (m_labelInk.isValid()) {
        ColorRoles::setTextColor(name, m_labelInk);
        ColorRoles::setTextColor(value, m_valueInk);
    }
    // New rows go to the end, so the order on screen is that of first appearance, not of later
    // lists.
    m_rows->addWidget(widget);
    return *m_rowsByLabel.insert(label, Row{widget, name, value});
}

void StatsSection::setRows(const QList<StatsRowState>& rows)
{
    QStringList shown;
    for (const StatsRowState& state : rows) {
        // Two entries with the same label share one row, and the later value stays.
        Row& r = row(state.label);
        if (r.value->text() != state.value)
            r.value->setText(state.value);
        r.widget->setVisible(true);
        shown.append(state.label);
    }
    // Rows missing from the list are hidden, not deleted: when "Started" drops out and comes back,
    // it returns with the same widgets in the same place.
    for (auto it = m_rowsByLabel.begin(); it != m_rowsByLabel.end(); ++it)
        if (!shown.contains(it.key()))
            it->widget->setVisible(false);
}

QLabel* StatsSection::valueLabel(const QString& label) const
{
    // Finds hidden rows as well; null only for a label that has had no row yet.
    const auto found = m_rowsByLabel.find(label);
    return found == m_rowsByLabel.end() ? nullptr : found->value;
}

void StatsSection::applyColors(const AppearanceColors& colors)
{
    m_fill = colors.cardFill;
    m_outline = colors.cardOutline;
    // Kept for rows made later; until this first runs m_labelInk is not valid and row() leaves the
    // colours alone.
    m_labelInk = colors.primaryText;
    m_valueInk = colors.emphasis;
    m_symbol->setPixmap(IconProvider::shared().pixmap(m_icon, colors.emphasis, 14, devicePixelRatioF()));
    ColorRoles::setTextColor(m_title, colors.secondaryText);
    // Includes hidden rows, so one that comes back already has the current colours.
    for (const Row& r : m_rowsByLabel) {
        ColorRoles::setTextColor(r.label, colors.primaryText);
        ColorRoles::setTextColor(r.value, colors.emphasis);
    }
    // The card reads m_fill and m_outline through its pointers and does not notice the change by
    // itself.
    m_cardWidget->update();
}

} // namespace mk
