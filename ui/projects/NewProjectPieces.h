#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QStringList>
#include <functional>
#include <optional>

class QColorDialog;
class QGridLayout;
class QLabel;

namespace mk {

class BusySpinner;

// A 44-point icon choice; selected: white symbol on the accent. The new
// project form draws it round with a rim; the settings sheet as a plain
// rounded tile.
class IconChoiceButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Look { circle, tile };
    static constexpr int kSize = 44;
    IconChoiceButton(const QString& symbol, bool suggested, QWidget* parent = nullptr, Look look = Look::circle);
    const QString& symbol() const { return m_symbol; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    bool m_suggested;
    Look m_look;
    bool m_selected = false;
};

// One button per project icon in `grid`, `columns` to a row, each carrying
// `identifier` and calling `choose` with its symbol.
QList<IconChoiceButton*> addIconChoices(QGridLayout* grid, IconChoiceButton::Look look, int columns,
                                        const QString& identifier, QWidget* parent,
                                        const std::function<void(const QString&)>& choose);

// The block above the icon grid: a "Suggested" caption over a row of
// suggestion buttons. Without suggestions the block is gone and takes no
// room: the grid follows the "Icon" header directly.
struct IconSuggestionBlock {
    QWidget* block = nullptr;
    QLabel* caption = nullptr;
    QWidget* row = nullptr;
    // The symbols the row holds buttons for.
    QStringList shown;
};
IconSuggestionBlock makeIconSuggestionBlock(const QString& captionName, QWidget* parent);

// Shows `symbols` in the block (hidden when there are none). The buttons are
// rebuilt only when the list changed, each carrying `identifier` and calling
// `choose` with its symbol.
void showIconSuggestions(IconSuggestionBlock& suggestions, const QStringList& symbols, IconChoiceButton::Look look,
                         const QString& identifier, const std::function<void(const QString&)>& choose);

// The picker for a project's custom colour, opened window-modal over
// `parent` at `initial` (opaque colours only); it deletes itself once closed.
QColorDialog* openCustomColorDialog(const QColor& initial, QWidget* parent);

// A 32-point colour swatch; without a colour it is the "no colour" button.
// The new project form rings the chosen one; the settings sheet puts a check
// mark on it (and on the no-colour button while no colour is chosen).
class ColorSwatchButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Look { ring, checkMark };
    ColorSwatchButton(std::optional<QColor> color, QWidget* parent = nullptr, Look look = Look::ring);
    void setColor(std::optional<QColor> color);
    // A swatch that opens the colour picker is drawn as a colour well: the
    // colour inside a ring of every hue, so it never reads as one of the
    // named colours beside it (its first colour is the named blue).
    void setOpensPicker(bool opensPicker);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override { return {38, 38}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintCheckMarkLook(QPainter& p);

    std::optional<QColor> m_color;
    Look m_look;
    bool m_selected = false;
    bool m_opensPicker = false;
};

// The colour choices of a project form in `grid`, seven to a row: "no
// colour", each named colour (its name as tooltip), then the custom colour,
// whose click the form handles. A click on the others calls `choose` with the
// colour's name (none: no colour). The identifiers are the form's
// "<form>_button_colorNone", "<form>_button_color" and
// "<form>_picker_customColor".
struct ColorChoiceButtons {
    ColorSwatchButton* none = nullptr;
    QList<ColorSwatchButton*> named;
    ColorSwatchButton* custom = nullptr;
};
ColorChoiceButtons addColorChoices(QGridLayout* grid, ColorSwatchButton::Look look, const QString& form,
                                   const QColor& customColor, QWidget* parent,
                                   const std::function<void(const std::optional<QString>&)>& choose);

// Marks `icon` among the grid's buttons and the suggestion row's.
void markChosenIcon(const QList<IconChoiceButton*>& grid, const IconSuggestionBlock& suggestions, const QString& icon);

// Marks the chosen colour: the no-colour button while none is chosen, else
// the swatch of that name; the custom swatch shows the custom colour.
void markChosenColor(const ColorChoiceButtons& choices, const std::optional<QString>& chosen,
                     const QColor& customColor);

// One friend to share with: avatar initial, name and e-mail, and a mark
// (plus, spinner while adding, check once added).
class FriendRowButton : public QAbstractButton {
    Q_OBJECT
public:
    FriendRowButton(const QString& name, const std::optional<QString>& email, QWidget* parent = nullptr);
    void setState(bool added, bool inProgress);
    bool isAdded() const { return m_added; }
    bool isInProgress() const { return m_inProgress; }
    QSize sizeHint() const override { return {320, 56}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_name;
    std::optional<QString> m_email;
    bool m_added = false;
    bool m_inProgress = false;
    BusySpinner* m_spinner;
};

} // namespace mk
