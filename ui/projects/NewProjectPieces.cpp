/*
 * Builds and paints the controls for choosing a project's icon and colour and for adding friends.
 * The add and make functions create buttons and report clicks through a callback; they keep no
 * selection. The caller pushes the choice back with markChosenIcon() and markChosenColor(), and
 * the buttons then repaint from their own flags. Painting looks up the colour roles afresh, so a
 * repaint picks up the current appearance.
 */
#include "ui/projects/NewProjectPieces.h"

#include "platform/TextUtil.h"
#include "ui/components/BusySpinner.h"
#include "ui/components/ColorRoles.h"
#include "ui/components/IconProvider.h"
#include "ui/components/Identifier.h"
#include "ui/components/PlainLabel.h"
#include "ui/components/ProjectAppearance.h"
#include "ui/components/SystemColors.h"

#include <QBoxLayout>
#include <QColorDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>

namespace mk {

IconChoiceButton::IconChoiceButton(const QString& symbol, bool suggested, QWidget* parent, Look look)
    : QAbstractButton(parent), m_symbol(symbol), m_suggested(suggested), m_look(look)
{
    setFixedSize(kSize, kSize);
    setCursor(Qt::PointingHandCursor);
    // Heard, and shown on hover, by the icon's name, never its symbol's.
    setAccessibleName(ProjectAppearance::spokenIconName(symbol));
    setToolTip(accessibleName());
}

void IconChoiceButton::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void IconChoiceButton::paintEvent(QPaintEvent*)
{
    const ColorRoles roles = ColorRoles::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill, border, symbol;
    // Being chosen outranks being suggested, so a suggested icon that is picked looks like a
    // picked one from the grid.
    if (m_selected) {
        fill = border = roles.accent();
        symbol = Qt::white;
    } else if (m_suggested) {
        fill = roles.accent(0.12);
        border = roles.accent(0.3);
        symbol = roles.accentMark();
    } else {
        fill = roles.cardFill();
        border = roles.cardBorder();
        symbol = roles.quietText();
    }
    if (m_look == Look::tile) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        // 12 + 20 + 12 makes 44, so the symbol sits in the middle for a `kSize` of 44. Another
        // size needs new offsets here and in the circle look, where 11 + 22 + 11 gives the same
        // sum.
        IconProvider::shared().paint(p, QRectF(12, 12, 20, 20), m_symbol, symbol);
        return;
    }
    // The 1 px pen is centred on the outline; half a pixel inwards keeps the whole stroke inside
    // the widget.
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(fill);
    p.setPen(QPen(border, 1));
    p.drawEllipse(circle);
    IconProvider::shared().paint(p, QRectF(11, 11, 22, 22), m_symbol, symbol);
}

QList<IconChoiceButton*> addIconChoices(QGridLayout* grid, IconChoiceButton::Look look, int columns,
                                        const QString& identifier, QWidget* parent,
                                        const std::function<void(const QString&)>& choose)
{
    QList<IconChoiceButton*> made;
    const QStringList& symbols = ProjectAppearance::icons();
    for (int i = 0; i < symbols.size(); ++i) {
        auto* b = identified(new IconChoiceButton(symbols[i], false, parent, look), identifier);
        // `choose` is captured by copy because the click comes long after this call, when the
        // caller's function object may be gone.
        QObject::connect(b, &QAbstractButton::clicked, b, [choose, symbol = symbols[i]] { choose(symbol); });
        made.append(b);
        // Fills row by row: with 6 columns, index 8 lands in row 1, column 2. `columns` must be
        // above zero.
        grid->addWidget(b, i / columns, i % columns, Qt::AlignCenter);
    }
    return made;
}

IconSuggestionBlock makeIconSuggestionBlock(const QString& captionName, QWidget* parent)
{
    IconSuggestionBlock made;
    made.block = new QWidget(parent);
    auto* column = new QVBoxLayout(made.block);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(6);
    made.caption = makePlainLabel(QStringLiteral("Suggested"), 11, QFont::Medium, made.block);
    made.caption->setObjectName(captionName);
    column->addWidget(made.caption);
    made.row = new QWidget(made.block);
    auto* line = new QHBoxLayout(made.row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    // This stretch stays the last item of the row. showIconSuggestions() inserts its buttons in
    // front of it, which keeps them packed to the left.
    line->addStretch(1);
    column->addWidget(made.row);
    made.row->setMinimumHeight(IconChoiceButton::kSize);
    return made;
}

void showIconSuggestions(IconSuggestionBlock& suggestions, const QStringList& symbols, IconChoiceButton::Look look,
                         const QString& identifier, const std::function<void(const QString&)>& choose)
{
    // Done ahead of the comparison, so that a call with an unchanged list still sets the
    // visibility right.
    suggestions.block->setVisible(!symbols.isEmpty());
    // An unchanged list keeps its buttons. That matters when `choose` leads back here during a
    // click: the clicked button must not be deleted inside its own signal.
    if (symbols == suggestions.shown)
        return;
    suggestions.shown = symbols;
    QWidget* row = suggestions.row;
    // Deleted at once and not later, so the old buttons have left the layout before the new ones
    // are inserted by index.
    for (IconChoiceButton* b : row->findChildren<IconChoiceButton*>())
        delete b;
    auto* line = static_cast<QBoxLayout*>(row->layout());
    for (int i = 0; i < symbols.size(); ++i) {
        // Nothing here marks a button as chosen, so markChosenIcon() has to run after a rebuild.
        auto* b = new IconChoiceButton(symbols[i], true, row, look);
        b->setObjectName(identifier);
        b->setAccessibleDescription(QStringLiteral("Suggested"));
        QObject::connect(b, &QAbstractButton::clicked, row, [choose, symbol = symbols[i]] { choose(symbol); });
        line->insertWidget(i, b);
    }
}

void markChosenIcon(const QList<IconChoiceButton*>& grid, const IconSuggestionBlock& suggestions, const QString& icon)
{
    // An icon that is both in the grid and among the suggestions is marked in both places; one
    // found in neither clears all marks.
    for (IconChoiceButton* b : grid)
        b->setSelected(b->symbol() == icon);
    for (IconChoiceButton* b : suggestions.row->findChildren<IconChoiceButton*>())
        b->setSelected(b->symbol() == icon);
}

QColorDialog* openCustomColorDialog(const QColor& initial, QWidget* parent)
{
    auto* dialog = new QColorDialog(initial, parent);
    dialog->setOption(QColorDialog::ShowAlphaChannel, false);
    // The dialog deletes itself on closing, so the returned pointer must not be used after that.
    // open() does not block, which leaves the caller time to connect to the dialog's signals.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

ColorSwatchButton::ColorSwatchButton(std::optional<QColor> color, QWidget* parent, Look look)
    : QAbstractButton(parent), m_color(color), m_look(look)
{
    setFixedSize(38, 38);
    setCursor(Qt::PointingHandCursor);
}

void ColorSwatchButton::setColor(std::optional<QColor> color)
{
    m_color = color;
    update();
}

void ColorSwatchButton::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void ColorSwatchButton::setOpensPicker(bool opensPicker)
{
    if (m_opensPicker == opensPicker)
        return;
    m_opensPicker = opensPicker;
    update();
}

void ColorSwatchButton::paintEvent(QPaintEvent*)
{
    const ColorRoles roles = ColorRoles::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_look == Look::checkMark) {
        paintCheckMarkLook(p);
        return;
    }
    // 3 + 32 + 3 fills the fixed 38 px; the margin leaves room for the selection ring.
    const QRectF swatch(3, 3, 32, 32);
    if (!m_color) {
        // No colour: accent ring while nothing is chosen, a thin muted one otherwise.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(m_selected ? roles.accent() : roles.cardBorder(), m_selected ? 2.5 : 1));
        // Inset by half of the 2.5 px pen, so the accent ring stays within the same 32 px as a
        // filled swatch.
        p.drawEllipse(swatch.adjusted(1.25, 1.25, -1.25, -1.25));
        IconProvider::shared().paint(p, QRectF(12, 12, 14, 14), u"xmark", roles.secondaryText());
        return;
    }
    p.setPen(Qt::NoPen);
    if (m_opensPicker) {
        QConicalGradient hues(swatch.center(), 90);
        // Seven stops, 60 degrees of hue apart: 0, 60, up to 300, and then 360 % 360 = 0. Ending
        // on the starting hue closes the circle without a seam.
        for (int i = 0; i <= 6; ++i)
            hues.setColorAt(i / 6.0, QColor::fromHsv((i * 60) % 360, 220, 255));
        p.setBrush(hues);
        p.drawEllipse(swatch);
        p.setBrush(*m_color);
        // 6 px in on each side leaves a 20 px disc of the current custom colour within a 6 px rim
        // of hues.
        p.drawEllipse(swatch.adjusted(6, 6, -6, -6));
    } else {
        p.setBrush(*m_color);
        p.drawEllipse(swatch);
    }
    if (m_selected) {
        const QColor ring = roles.mode() == AppearanceMode::light ? ColorRoles::nearBlack() : QColor(Qt::white);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ring, 2.5));
        // With a 2.5 px pen the ring reaches from the widget's edge to 2.5 px inside it, and the
        // swatch starts at 3, so half a pixel of background parts the two.
        p.drawEllipse(QRectF(1.25, 1.25, 35.5, 35.5));
    }
}

// This look shows selection by a mark inside the disc, with no ring around it. `m_opensPicker` is
// not read here, so the custom swatch is drawn as a plain disc of its colour. The mark rectangles,
// 13 + 12 / 2 and 14 + 10 / 2, both centre on 19, the middle of 38.
void ColorSwatchButton::paintCheckMarkLook(QPainter& p)
{
    const ColorRoles roles = ColorRoles::of(this);
    const QRectF swatch(3, 3, 32, 32);
    if (!m_color) {
        p.setBrush(roles.cardFill());
        p.setPen(QPen(roles.cardBorder(), 1));
        p.drawEllipse(swatch.adjusted(0.5, 0.5, -0.5, -0.5));
        if (m_selected)
            IconProvider::shared().paint(p, QRectF(13, 13, 12, 12), u"checkmark", roles.primaryText());
        else
            IconProvider::shared().paint(p, QRectF(14, 14, 10, 10), u"xmark", roles.secondaryText());
        return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(*m_color);
    p.drawEllipse(swatch);
    if (m_selected)
        IconProvider::shared().paint(p, QRectF(13, 13, 12, 12), u"checkmark", Qt::white);
}

ColorChoiceButtons addColorChoices(QGridLayout* grid, ColorSwatchButton::Look look, const QString& form,
                                   const QColor& customColor, QWidget* parent,
                                   const std::function<void(const std::optional<QString>&)>& choose)
{
    ColorChoiceButtons made;
    made.none = identified(new ColorSwatchButton(std::nullopt, parent, look),
                           form + QStringLiteral("_button_colorNone"), QStringLiteral("No Color"));
    QObject::connect(made.none, &QAbstractButton::clicked, made.none, [choose] { choose(std::nullopt); });
    grid->addWidget(made.none, 0, 0, Qt::AlignCenter);
    // Cell 0 is taken by "No Color", so the named colours start at 1 and the custom swatch takes
    // the cell after the last of them. In rows of seven, cell 8 is row 1, column 1.
    int cell = 1;
    for (const ProjectAppearance::NamedColor& named : ProjectAppearance::colors()) {
        auto* swatch = identified(new ColorSwatchButton(named.color, parent, look),
                                  form + QStringLiteral("_button_color"),
                                  ProjectAppearance::spokenColorName(named.name));
        swatch->setToolTip(named.name);
        // Hands over the colour's name, not its value; markChosenColor() compares by name as well.
        QObject::connect(swatch, &QAbstractButton::clicked, swatch, [choose, name = named.name] { choose(name); });
        made.named.append(swatch);
        grid->addWidget(swatch, cell / 7, cell % 7, Qt::AlignCenter);
        ++cell;
    }
    made.custom = identified(new ColorSwatchButton(customColor, parent, look),
                             form + QStringLiteral("_picker_customColor"), QStringLiteral("Custom Color"));
    // No click handler is attached to the custom swatch here: the caller connects it, for example
    // to open the colour dialog.
    made.custom->setOpensPicker(true);
    grid->addWidget(made.custom, cell / 7, cell % 7, Qt::AlignCenter);
    return made;
}

void markChosenColor(const ColorChoiceButtons& choices, const std::optional<QString>& chosen, const QColor& customColor)
{
    choices.none->setSelected(!chosen);
    const QList<ProjectAppearance::NamedColor>& named = ProjectAppearance::colors();
    // Swatches and names are paired by index, which holds because addColorChoices() built the
    // swatches in the order of colors(). A chosen value that is no listed name clears them all.
    for (int i = 0; i < choices.named.size(); ++i)
        choices.named[i]->setSelected(chosen && *chosen == named[i].name);
    choices.custom->setColor(customColor);
}

FriendRowButton::FriendRowButton(const QString& name, const std::optional<QString>& email, QWidget* parent)
    : QAbstractButton(parent), m_name(name), m_email(email), m_spinner(new BusySpinner(Qt::white, 18, this))
{
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(56);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_spinner->hide();
    // Painted: heard by the friend's name, then the address.
    setAccessibleName(name);
    setAccessibleDescription(email.value_or(QString()));
}

void FriendRowButton::setState(bool added, bool inProgress)
{
    m_added = added;
    m_inProgress = inProgress;
    // Taken anew at each state change, replacing the white the spinner was built with.
    m_spinner->setColor(ColorRoles::of(this).secondaryText());
    m_spinner->setVisible(inProgress);
    update();
}

void FriendRowButton::resizeEvent(QResizeEvent*)
{
    // The spinner is in no layout, so it is placed by hand at each resize: in a 56 px row its top
    // is at (56 - 18) / 2 = 19.
    m_spinner->move(width() - 14 - 20, (height() - 18) / 2);
}

void FriendRowButton::paintEvent(QPaintEvent*)
{
    const ColorRoles roles = ColorRoles::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int h = height();
    const QRectF avatar(14, (h - 36) / 2.0, 36, 36);
    p.setPen(Qt::NoPen);
    p.setBrush(roles.accent(0.15));
    p.drawEllipse(avatar);
    QFont initialFont;
    initialFont.setPixelSize(12);
    initialFont.setBold(true);
    p.setFont(initialFont);
    p.setPen(roles.accentMark());
    // A whole grapheme, not one UTF-16 unit, so an initial made of several units is not cut apart.
    p.drawText(avatar, Qt::AlignCenter, TextUtil::graphemePrefix(m_name, 1).toUpper());

    QFont nameFont;
    nameFont.setPixelSize(16);
    QFont mailFont;
    mailFont.setPixelSize(12);
    const int nameH = QFontMetrics(nameFont).height();
    // Includes the 2 px gap under the name. With a name 19 high and an address 15 high, `mailH` is
    // 17 and in a 56 px row the text starts at (56 - 19 - 17) / 2 = 10. Without an address the
    // name alone is centred.
    const int mailH = m_email ? QFontMetrics(mailFont).height() + 2 : 0;
    const int top = (h - nameH - mailH) / 2;
    const int left = 14 + 36 + 12;
    // Keeps the text clear of the mark on the right: in a row 360 wide, text runs from 62 for 250
    // px to 312, and the mark begins at 322.
    const int textWidth = width() - left - 14 - 34;
    p.setFont(nameFont);
    p.setPen(roles.primaryText());
    p.drawText(QRect(left, top, textWidth, nameH), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(nameFont).elidedText(m_name, Qt::ElideRight, textWidth));
    if (m_email) {
        p.setFont(mailFont);
        p.setPen(roles.secondaryText());
        p.drawText(QRect(left, top + nameH + 2, textWidth, mailH), Qt::AlignLeft | Qt::AlignVCenter, *m_email);
    }
    // While an add runs the spinner child occupies this corner, so no mark is painted beneath it.
    if (m_inProgress)
        return;
    const QRectF mark(width() - 14 - 24, (h - 24) / 2.0, 24, 24);
    if (m_added)
        IconProvider::shared().paint(p, mark, u"checkmark.circle.fill", systemColors::green());
    else
        IconProvider::shared().paint(p, mark, u"plus.circle.fill", roles.accentMark());
}

} // namespace mk
