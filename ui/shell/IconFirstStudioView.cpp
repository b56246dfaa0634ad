/*
 * Builds the studio page from custom-painted widgets in a scrolling column over a gradient. The
 * paint routines read the model each time they run, so the widgets hold no copy of the selection
 * or colours. A click calls the model, the model emits changed, and refresh updates the heading
 * colours and the toggle's spoken name, then schedules repaints. The sections must exist before
 * the first refresh, which looks up the toggle and walks the collected headings.
 */
#include "ui/shell/IconFirstStudioView.h"

#include "ui/components/CheckGlyph.h"
#include "ui/components/IconProvider.h"
#include "ui/components/Identifier.h"
#include "ui/components/PixelFont.h"
#include "ui/components/SectionStack.h"
#include "ui/theme/HexColor.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <functional>

namespace mk {
namespace {

QPainterPath roundedRect(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// A button that draws itself with the given routine.
class PaintedButton : public QAbstractButton {
public:
    using Painter = std::function<void(QPainter&, const QRectF&)>;

    // Painted: heard as `spokenName`.
    PaintedButton(const QString& identifier, const QString& spokenName, Painter paint, QWidget* parent)
        : QAbstractButton(parent), m_paint(std::move(paint))
    {
        // The object name is also a lookup key: refresh finds the icon-style toggle by it.
        setObjectName(identifier);
        setAccessibleName(spokenName);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        m_paint(painter, QRectF(rect()));
    }

private:
    // Runs on every repaint, long after the building method has returned, so a routine must
    // capture loop values by copy.
    Painter m_paint;
};

// An icon tile: dark tiles take the theme's icon colour, light ones are
// white with a grey outline.
void paintIconTile(QPainter& p, const QRectF& tile, qreal radius, qreal glyph, AppTheme theme, bool light)
{
    const QColor iconBackground = colorFromHex(palette(theme).iconBackground);
    const QPainterPath shape = roundedRect(tile, radius);
    p.fillPath(shape, light ? QColor(Qt::white) : iconBackground);
    if (light)
        p.strokePath(shape, QPen(colorFromHex(u"E5E7EB"), 1));
    paintCheckIcon(p, tile.center(), glyph, light ? iconBackground : QColor(Qt::white));
}

// The card at the top of the page, showing the selected icon, its name and the theme and mode
// line. It reads the model afresh on each paint and has no child widgets; at the minimum height of
// 136 the 96-unit tile has 20 above and below it.
class HeroCard : public QWidget {
public:
    HeroCard(IconFirstStudioModel& model, QWidget* parent) : QWidget(parent), m_model(model) { setMinimumHeight(136); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const StudioColours c = m_model.colours();
        const AppIconOption option = m_model.selectedIconOption();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset by half a unit so that the one-unit outline falls wholly inside the widget instead
        // of being cut at its edge.
        const QPainterPath card = roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 28);
        p.fillPath(card, c.cardFill);
        p.strokePath(card, QPen(c.cardBorder, 1));

        const QRectF tile(20, (height() - 96) / 2.0, 96, 96);
        paintIconTile(p, tile, 28, 64, option.theme, m_model.useLightIcon());

        // The tile ends at 20 + 96 = 116, so text starts at 134. A card 400 wide leaves 400 - 134
        // - 20 = 246 for it.
        const qreal x = tile.right() + 18;
        const qreal w = width() - x - 20;
        p.setFont(pixelFont(28, QFont::Black));
        p.setPen(c.primaryText);
        const QRectF nameRect(x, 24, w, 34);
        p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, option.displayName);
        p.setFont(pixelFont(13, QFont::Medium));
        p.setPen(c.secondaryText);
        const QRectF sentence(x, nameRect.bottom() + 6, w, 36);
        p.drawText(
            sentence, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
            QStringLiteral("The icon can snap the app into a matching palette, then you can deviate if you want."));
        p.setFont(pixelFont(12, QFont::Bold));
        p.setPen(c.accentText);
        p.drawText(QRectF(x, sentence.bottom() + 6, w, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   m_model.themeAndModeLine());
    }

private:
    IconFirstStudioModel& m_model;
};

} // namespace

IconFirstStudioView::IconFirstStudioView(Settings& settings, QWidget* parent) : QWidget(parent), m_model(settings)
{
    setObjectName(QStringLiteral("themeStudio"));
    setWindowTitle(title());

    auto* column = new QWidget;
    // The column and the scroll area's inner widgets stay transparent, or they would hide the
    // gradient that the view paints behind them.
    column->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(column);
    layout->setSpacing(24);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(heroCard());
    layout->addWidget(iconShelf());
    layout->addWidget(modeRow());
    layout->addWidget(themeTray());
    layout->addStretch();

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the column follow the viewport's width, so the page scrolls vertically only.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->setWidget(column);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    // The signal reports later changes only, so refresh is called once by hand for the first
    // state.
    connect(&m_model, &IconFirstStudioModel::changed, this, &IconFirstStudioView::refresh);
    refresh();
}

QLabel* IconFirstStudioView::sectionLabel(const QString& text)
{
    QLabel* title = sectionHeading(text, nullptr);
    // Collected so that refresh can recolour the heading when the mode changes. The heading gets
    // its parent when the caller adds it to a layout.
    m_labels << title;
    return title;
}

QWidget* IconFirstStudioView::heroCard()
{
    // The view is just the first parent; adding the card to the column's layout moves it there.
    return new HeroCard(m_model, this);
}

QWidget* IconFirstStudioView::iconShelf()
{
    auto* shelf = new QWidget;
    QVBoxLayout* layout = sectionStack(shelf);

    auto* header = new QHBoxLayout;
    header->addWidget(sectionLabel(QStringLiteral("ICON SHELF")));
    header->addStretch();
    // The spoken name given here holds for the current style; refresh replaces it after each
    // change.
    auto* toggle = new PaintedButton(
        QStringLiteral("themeStudio_button_iconStyleToggle"), iconStyleName(),
        [this](QPainter& p, const QRectF& r) {
            QColor capsule = m_model.accent();
            capsule.setAlphaF(0.14f);
            p.fillPath(roundedRect(r, r.height() / 2), capsule);
            const QColor fg = m_model.colours().accentText;
            // The symbol starts 12 from the left, centred vertically. Text follows at 12 + 11 + 6
            // = 29 and stops 12 short of the right edge.
            const QRectF symbol(12, (r.height() - 11) / 2, 11, 11);
            IconProvider::shared().paint(p, symbol, m_model.useLightIcon() ? u"sun.max.fill" : u"moon.fill", fg);
            p.setFont(pixelFont(11, QFont::Bold));
            p.setPen(fg);
            p.drawText(r.adjusted(12 + 11 + 6, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter, m_model.iconStyleText());
        },
        shelf);
    // Comes to 77 by 27, with 36 of the width for the word. The sum repeats the offsets used in
    // the paint routine, so change both together.
    toggle->setFixedSize(12 + 11 + 6 + 36 + 12, 6 + 15 + 6);
    connect(toggle, &QAbstractButton::clicked, &m_model, &IconFirstStudioModel::toggleIconStyle);
    header->addWidget(toggle);
    layout->addLayout(header);

    auto* row = new QWidget;
    row->setAttribute(Qt::WA_TranslucentBackground);
    auto* tiles = new QHBoxLayout(row);
    tiles->setContentsMargins(2, 4, 2, 4);
    tiles->setSpacing(14);
    for (const AppIconOption& option : AppIconOption::allOptions()) {
        auto* tile = new PaintedButton(
            QStringLiteral("themeStudio_button_icon") + withoutSpaces(mk::palette(option.theme).displayName),
            mk::palette(option.theme).displayName + QStringLiteral(" Icon"),
            [this, option](QPainter& p, const QRectF& r) {
                const bool light = m_model.useLightIcon();
                // Half of the 3-wide selection ring lies outside the square. The inset of 1.5
                // leaves room for it and brings the 91-unit button back to a square of 88.
                const QRectF square = r.adjusted(1.5, 1.5, -1.5, -1.5);
                paintIconTile(p, square, 24, 58, option.theme, light);
                if (m_model.isTileSelected(option))
                    p.strokePath(roundedRect(square, 24), QPen(m_model.accent(), 3));
            },
            row);
        tile->setFixedSize(88 + 3, 88 + 3);
        // The option is captured by copy, so the click does not depend on the loop variable.
        connect(tile, &QAbstractButton::clicked, this, [this, option] { m_model.tapTile(option); });
        tiles->addWidget(tile);
    }
    auto* scroller = new QScrollArea;
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Comes after the tiles are added, because the scroll area sizes the row from its size hint at
    // this point. The area is not resizable, so the row keeps its full width and scrolls sideways.
    scroller->setWidget(row);
    // With both scroll bars off, the height must match the row exactly: 4 + 91 + 4 = 99.
    scroller->setFixedHeight(row->sizeHint().height());
    layout->addWidget(scroller);
    return shelf;
}

QWidget* IconFirstStudioView::modeRow()
{
    auto* section = new QWidget;
    QVBoxLayout* layout = sectionStack(section);
    layout->addWidget(sectionLabel(QStringLiteral("INTERFACE MODE")));
    auto* chips = new QHBoxLayout;
    chips->setSpacing(10);
    for (AppearanceMode mode : allAppearanceModes()) {
        const QString symbol = modeSymbol(mode);
        auto* chip = new PaintedButton(
            QStringLiteral("themeStudio_button_mode") + modeWord(mode), modeWord(mode),
            [this, mode, symbol](QPainter& p, const QRectF& r) {
                const bool marked = m_model.isModeMarked(mode);
                p.fillPath(roundedRect(r, 18), marked ? m_model.accent() : m_model.colours().cardFill);
                // The model picks a colour to suit the fill chosen above, so both must rest on the
                // same marked test.
                const QColor fg = m_model.chipForeground(mode);
                IconProvider::shared().paint(p, QRectF(r.center().x() - 9, 14, 18, 18), symbol, fg);
                p.setFont(pixelFont(13, QFont::DemiBold));
                p.setPen(fg);
                // The label starts at 40, below the 14 margin, the 18-high symbol and a gap of 8.
                p.drawText(QRectF(0, 14 + 18 + 8, r.width(), 16), Qt::AlignCenter, modeWord(mode));
            },
            section);
        // Adds up to 70. The button has no size hint of its own, so with a fixed vertical policy
        // this minimum sets the chip's height.
        chip->setMinimumHeight(14 + 18 + 8 + 16 + 14);
        chip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(chip, &QAbstractButton::clicked, this, [this, mode] { m_model.tapMode(mode); });
        chips->addWidget(chip);
    }
    layout->addLayout(chips);
    return section;
}

QWidget* IconFirstStudioView::themeTray()
{
    auto* section = new QWidget;
    QVBoxLayout* layout = sectionStack(section);
    layout->addWidget(sectionLabel(QStringLiteral("FINE TUNE PALETTE")));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    int index = 0;
    for (AppTheme theme : allThemes()) {
        auto* swatch = new PaintedButton(
            QStringLiteral("themeStudio_button_palette") + withoutSpaces(mk::palette(theme).displayName),
            mk::palette(theme).displayName,
            [this, theme](QPainter& p, const QRectF& r) {
                const bool marked = m_model.isSwatchMarked(theme);
                const QColor accent = colorFromHex(mk::palette(theme).accent);
                // A marked swatch gets a faint tint of its own accent, unlike a mode chip, which
                // takes the current theme's accent at full strength.
                QColor fill = accent;
                fill.setAlphaF(0.14f);
                const QPainterPath shape = roundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 16);
                p.fillPath(shape, marked ? fill : m_model.colours().cardFill);
                p.strokePath(shape, QPen(marked ? accent : m_model.colours().cardBorder, 1));
                // The dot is filled without an outline; the pen is set again before the name is
                // drawn.
                p.setPen(Qt::NoPen);
                p.setBrush(accent);
                p.drawEllipse(QRectF(12, r.center().y() - 6, 12, 12));
                // The name is measured at 12, 11 and 10 pixels in turn. If it is still too wide at
                // 10 it is cut with an ellipsis below.
                QFont font = pixelFont(12, QFont::DemiBold);
                const QString name = mk::palette(theme).displayName;
                // A swatch 120 wide has 80 for its name, or 61 when marked. The name then runs
                // from 32 to 93 and the check mark starts at 97.
                const qreal room = r.width() - 12 - 12 - 8 - 8 - (marked ? 19 : 0);
                // One line, shrinking down to 80% to fit.
                for (int size = 12; size > 10 && QFontMetricsF(font).horizontalAdvance(name) > room; --size)
                    font.setPixelSize(size - 1);
                p.setFont(font);
                p.setPen(m_model.colours().primaryText);
                p.drawText(QRectF(12 + 12 + 8, 0, room, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                           QFontMetricsF(font).elidedText(name, Qt::ElideRight, room));
                if (marked)
                    IconProvider::shared().paint(p, QRectF(r.right() - 12 - 11, r.center().y() - 5.5, 11, 11),
                                                 u"checkmark", accent);
            },
            section);
        // The small minimum width lets the columns shrink with the window, since the name adapts
        // to the room it gets. The height comes to 40.
        swatch->setMinimumSize(10, 12 + 16 + 12);
        swatch->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(swatch, &QAbstractButton::clicked, this, [this, theme] { m_model.tapSwatch(theme); });
        // Fills rows of three from the left: index 4 lands in row 1, column 1.
        grid->addWidget(swatch, index / 3, index % 3);
        ++index;
    }
    layout->addLayout(grid);
    return section;
}

QString IconFirstStudioView::iconStyleName() const
{
    return QStringLiteral("Icon Style: ") + m_model.iconStyleText();
}

void IconFirstStudioView::refresh()
{
    // The toggle paints its own text, so a screen reader learns of the new state only through this
    // name.
    if (auto* toggle = findChild<QAbstractButton*>(QStringLiteral("themeStudio_button_iconStyleToggle")))
        toggle->setAccessibleName(iconStyleName());
    for (QLabel* l : std::as_const(m_labels)) {
        // A palette is a value, so the copy has to be set back on the label to take effect.
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, m_model.colours().labelText);
        l->setPalette(pal);
    }
    update();
    // The search goes through the whole widget tree, so it reaches tiles, chips and swatches
    // inside the scroll areas. Their paint routines then pick up the model's new state.
    for (QWidget* child : findChildren<QWidget*>())
        child->update();
}

void IconFirstStudioView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Emits changed, so each time the page is shown the marked tile is read again and refresh
    // runs.
    m_model.appeared();
}

void IconFirstStudioView::paintEvent(QPaintEvent*)
{
    const auto [from, to] = m_model.backgroundColours();
    // Spans the view's own rectangle, not the scrolled column's, so the gradient stays put while
    // the content moves.
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    QPainter(this).fillRect(rect(), gradient);
}

} // namespace mk
