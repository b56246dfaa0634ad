/*
 * Builds the appearance page and keeps its colours in step with the stored theme and mode. Clicks
 * write to Settings or go through the app icon service, and don't restyle anything themselves; a
 * change of one of the four appearance keys runs refresh(), which recolours the title, headings,
 * buttons, cards and tiles and asks for a repaint. The gradient behind them is drawn by
 * paintEvent() from the same settings, and shows because the scroll area, its viewport and the
 * page don't fill their own backgrounds. The lists of controls filled while building are what
 * refresh() walks.
 */
#include "ui/settings/MacAppearanceSettingsTab.h"

#include "models/SettingsKeys.h"
#include "platform/Settings.h"
#include "ui/components/AppearanceColors.h"
#include "ui/components/IconProvider.h"
#include "ui/components/Identifier.h"
#include "ui/components/PixelFont.h"
#include "ui/components/SectionStack.h"
#include "ui/settings/AppearanceButtons.h"
#include "ui/settings/ProfileSettingsWriter.h"
#include "ui/settings/SettingsLook.h"
#include "ui/settings/StoredSettingWatcher.h"
#include "ui/theme/HexColor.h"
#include "ui/theme/ThemePalette.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mk {

namespace keys = settingsKeys;

namespace {

constexpr int kColumns = 3;

// One choice per theme, kColumns to a row, the columns equally wide.
template <typename Choice>
QGridLayout* themeGrid(int rowSpacing, const QList<Choice*>& choices)
{
    // The grid has no parent until the caller adds it to the section's layout. The choices are
    // already children of that section, so they needn't be moved.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(rowSpacing);
    // Fills row by row: with three columns, index 7 goes to row 2, column 1, both counted from 0.
    for (int index = 0; index < choices.size(); ++index)
        grid->addWidget(choices[index], index / kColumns, index % kColumns);
    // Equal stretch shares the spare width evenly; without it, a column with longer names could
    // take more.
    for (int c = 0; c < kColumns; ++c)
        grid->setColumnStretch(c, 1);
    return grid;
}

} // namespace

// Builds the three sections before the change listener and the first refresh(), which uses the
// title and both variant buttons without null checks. As services is moved from at the start, the
// body works with m_services.
MacAppearanceSettingsTab::MacAppearanceSettingsTab(SettingsServices services, QWidget* parent)
    : QWidget(parent), m_services(resolved(std::move(services)))
{
    Settings& settings = *m_services.settings;
    const settingsLook::TabFrame frame = settingsLook::tabFrame(this);
    QScrollArea* scroll = frame.scroll;
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A filled background on the scroll area, its viewport or the page would cover the gradient
    // this widget paints underneath.
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    QWidget* page = frame.page;
    page->setAutoFillBackground(false);
    auto* stack = new QVBoxLayout(page);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(24);
    m_title = new QLabel(QStringLiteral("Appearance"), page);
    m_title->setFont(pixelFont(m_title->font(), 17, QFont::Bold));
    stack->addWidget(m_title);
    stack->addWidget(modeRow(page));
    stack->addWidget(themeTray(page));
    stack->addWidget(appIconShelf(page));
    stack->addStretch();
    frame.finish();
    // Showing the page in the scroll area gave it a background again.
    page->setAutoFillBackground(false);

    SettingsStore* store = m_services.store;
    const Clock* clock = m_services.clock;
    // Theme and mode are mirrored to the profile here; the two app icon keys are not.
    mirrorToProfile(this, settings, keys::appTheme, store, clock);
    mirrorToProfile(this, settings, keys::appearanceMode, store, clock);
    // The same four keys that refresh() reads. An icon change therefore also runs the full
    // recolouring.
    connect(&settings, &Settings::changed, this, [this](const QString& key) {
        if (key == keys::appTheme || key == keys::appearanceMode || key == keys::appIconTheme ||
            key == keys::appIconLight)
            refresh();
    });
    refresh();
}

// Besides making the heading, this records it in m_labels so that refresh() can recolour it. The
// list holds plain pointers, so a label must live as long as the tab. One added later gets its
// colour at the next refresh().
QLabel* MacAppearanceSettingsTab::label(const QString& text)
{
    QLabel* l = sectionHeading(text, this);
    m_labels.append(l);
    return l;
}

QWidget* MacAppearanceSettingsTab::modeRow(QWidget* parent)
{
    auto* section = new QWidget(parent);
    auto* stack = sectionStack(section);
    stack->addWidget(label(QStringLiteral("INTERFACE MODE")));
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    for (AppearanceMode mode : allAppearanceModes()) {
        auto* button = new ModeButton(mode, section);
        // The identifier ends in the button's visible text, so "Dark" gives
        // themeStudio_button_modeDark. Rewording a button changes its identifier too.
        identified(button, QStringLiteral("themeStudio_button_mode") + button->text());
        // Writes the key and leaves the marking to refresh(). The mode is captured by value
        // because the loop variable is gone by the time of a click.
        connect(button, &QAbstractButton::clicked, this,
                [this, mode] { m_services.settings->set(keys::appearanceMode, rawValue(mode)); });
        m_modes.append(button);
        row->addWidget(button, 1);
    }
    stack->addLayout(row);
    return section;
}

QWidget* MacAppearanceSettingsTab::themeTray(QWidget* parent)
{
    auto* section = new QWidget(parent);
    auto* stack = sectionStack(section);
    stack->addWidget(label(QStringLiteral("THEME")));
    for (AppTheme theme : allThemes()) {
        auto* card = new ThemeCard(theme, section);
        identified(card, QStringLiteral("themeStudio_button_palette") + withoutSpaces(card->text()));
        connect(card, &QAbstractButton::clicked, this,
                [this, theme] { m_services.settings->set(keys::appTheme, rawValue(theme)); });
        m_cards.append(card);
    }
    stack->addLayout(themeGrid(10, m_cards));
    return section;
}

// Puts the variant picker in the heading's row and the icon tiles below it. Both handlers use
// appIcon.set when there is one, and otherwise store the choice directly.
QWidget* MacAppearanceSettingsTab::appIconShelf(QWidget* parent)
{
    auto* section = new QWidget(parent);
    auto* stack = sectionStack(section);
    auto* head = new QHBoxLayout;
    head->addWidget(label(QStringLiteral("APP ICON")));
    head->addStretch();
    // A two-segment picker: dark or light artwork.
    auto* picker = new QWidget(section);
    picker->setFixedWidth(150);
    auto* segments = new QHBoxLayout(picker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    // A button group is exclusive by default: checking one segment unchecks the other, and a click
    // on the checked one leaves it checked.
    auto* group = new QButtonGroup(picker);
    // False comes first, so Dark stands on the left. The loop also fills both variant pointers
    // that refresh() relies on.
    for (bool light : {false, true}) {
        auto* segment = new QPushButton(light ? QStringLiteral("Light") : QStringLiteral("Dark"), picker);
        segment->setCheckable(true);
        // Told apart from the interface mode's own "Dark" and "Light".
        segment->setAccessibleName(light ? QStringLiteral("Light App Icon") : QStringLiteral("Dark App Icon"));
        segment->setCursor(Qt::PointingHandCursor);
        // Kept on the button so that refresh() can redraw the icon in a new colour without knowing
        // which segment it has.
        segment->setProperty("symbol", light ? QStringLiteral("sun.max.fill") : QStringLiteral("moon.fill"));
        group->addButton(segment);
        segments->addWidget(segment, 1);
        connect(segment, &QPushButton::clicked, this, [this, light] { chooseVariant(light); });
        (light ? m_lightVariant : m_darkVariant) = segment;
    }
    head->addWidget(picker);
    stack->addLayout(head);

    for (AppTheme theme : allThemes()) {
        auto* tile = new IconTile(theme, section);
        identified(tile, QStringLiteral("appIcon_button_") + withoutSpaces(tile->text()));
        connect(tile, &QAbstractButton::clicked, this, [this, theme] {
            // Read at the time of the click, so the tile is applied with the variant now stored
            // and not the one from when the page was built.
            const bool light = m_services.settings->get(keys::appIconLight);
            if (m_services.appIcon.set) {
                m_services.appIcon.set(theme, light);
            } else {
                // With no icon service to call, the tab stores both halves of the choice itself.
                m_services.settings->set(keys::appIconTheme, rawValue(theme));
                m_services.settings->set(keys::appIconLight, light);
            }
        });
        m_tiles.append(tile);
    }
    stack->addLayout(themeGrid(14, m_tiles));
    return section;
}

// Applies the new variant to the icon theme already chosen. A click on the current variant ends at
// the first test, without a write or a call to the icon service. The variant is stored before the
// service is called; without a service the theme is written back too, so an unrecognised stored
// name is replaced by the one themeOrStellar() gives.
void MacAppearanceSettingsTab::chooseVariant(bool light)
{
    Settings& settings = *m_services.settings;
    if (settings.get(keys::appIconLight) == light)
        return;
    settings.set(keys::appIconLight, light);
    const AppTheme theme = themeOrStellar(settings.get(keys::appIconTheme));
    if (m_services.appIcon.set)
        m_services.appIcon.set(theme, light);
    else
        settings.set(keys::appIconTheme, rawValue(theme));
}

// Derives all colours from one reading of the settings and pushes them to the controls. It changes
// no setting, so it can't set off another change.
void MacAppearanceSettingsTab::refresh()
{
    const Settings& settings = *m_services.settings;
    // The raw strings are kept beside the parsed values: marks compare the raw ones, colours use
    // the parsed ones. With an unrecognised stored mode the page is drawn as dark, yet no mode
    // button is marked.
    const QString themeRaw = settings.get(keys::appTheme);
    const QString modeRaw = settings.get(keys::appearanceMode);
    const QString iconRaw = settings.get(keys::appIconTheme);
    const bool iconLight = settings.get(keys::appIconLight);
    const AppTheme theme = themeOrStellar(themeRaw);
    const AppearanceMode mode = appearanceModeFromRawValue(modeRaw).value_or(AppearanceMode::dark);
    const AppearanceColors colors = AppearanceColors::of(theme, mode);

    // Starts from the widget's present palette so that its other colour roles stay as they are.
    QPalette tp = m_title->palette();
    tp.setColor(QPalette::WindowText, colors.primaryText);
    m_title->setPalette(tp);
    for (QLabel* l : std::as_const(m_labels)) {
        QPalette lp = l->palette();
        lp.setColor(QPalette::WindowText, colors.mutedText);
        l->setPalette(lp);
    }
    const QString accentHex = QString(mk::palette(theme).accent);
    const QColor accent = colorFromHex(accentHex);
    // Text on the accent gets a colour chosen for that accent, used for the marked mode button and
    // the checked segment.
    const QColor onAccent = colorFromHex(preferredForegroundHex(accentHex));
    for (ModeButton* button : std::as_const(m_modes)) {
        const bool marked = modeRaw == rawValue(button->mode());
        button->setLook({.marked = marked,
                         .fill = colors.cardFill,
                         .text = marked ? onAccent : colors.secondaryText,
                         .accent = accent});
    }
    for (ThemeCard* card : std::as_const(m_cards))
        card->setLook({.marked = themeRaw == rawValue(card->theme()),
                       .fill = colors.cardFill,
                       .border = colors.cardOutline,
                       .text = colors.primaryText});
    for (IconTile* tile : std::as_const(m_tiles))
        tile->setLook(
            {.marked = iconRaw == rawValue(tile->theme()), .border = colors.mutedText, .text = colors.primaryText},
            appIconArtwork(m_services.appIcon, tile->theme(), iconLight, 128));
    // In an exclusive group Qt ignores setChecked(false) on the checked button. Going from dark to
    // light, this line does nothing and the next one, by checking Light, unchecks Dark; going
    // back, this line does the work. Both are needed.
    m_darkVariant->setChecked(!iconLight);
    m_lightVariant->setChecked(iconLight);
    const QColor segmentText = colors.primaryText;
    // Icons are pixmaps, so the style sheet's text colour doesn't reach them and each is drawn in
    // its own ink. This has to come after the checks are set, because the ink depends on
    // isChecked().
    for (QPushButton* segment : {m_darkVariant, m_lightVariant}) {
        const QColor ink = segment->isChecked() ? onAccent : segmentText;
        segment->setIcon(QIcon(IconProvider::shared().pixmap(segment->property("symbol").toString(), ink, 12, 2.0)));
    }
    // On the picker only: a style sheet on the whole tab would repolish the
    // headings on every change and give them back the palette they had when
    // it was first set, leaving the old mode's colours on screen.
    m_darkVariant->parentWidget()->setStyleSheet(
        QStringLiteral("QPushButton { border: 1px solid %1; background: %2; color: %3; padding: 3px 6px; }"
                       " QPushButton:checked { background: %4; color: %5; }")
            .arg(colors.cardOutline.name(QColor::HexArgb), colors.cardFill.name(QColor::HexArgb),
                 segmentText.name(QColor::HexArgb), accent.name(),
                 QString(QLatin1Char('#') + preferredForegroundHex(accentHex))));
    // The gradient belongs to this widget and not to a child, so it needs its own repaint.
    update();
}

// Reads theme and mode afresh with the same fallbacks as refresh(), so background and controls
// agree even on an unrecognised value. The gradient runs from the top left corner to the bottom
// right.
void MacAppearanceSettingsTab::paintEvent(QPaintEvent*)
{
    const Settings& settings = *m_services.settings;
    const AppTheme theme = themeOrStellar(settings.get(keys::appTheme));
    const AppearanceMode mode =
        appearanceModeFromRawValue(settings.get(keys::appearanceMode)).value_or(AppearanceMode::dark);
    const auto [top, bottom] = backgroundHexes(theme, mode);
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, colorFromHex(top));
    gradient.setColorAt(1, colorFromHex(bottom));
    // The painter is a temporary that ends with this statement, so painting is finished before the
    // handler returns.
    QPainter(this).fillRect(rect(), gradient);
}

// Reports a view for each show event and not at construction, so coming back to the tab counts
// again.
void MacAppearanceSettingsTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_services.track(QStringLiteral("settings_viewed"), {{QStringLiteral("tab"), QStringLiteral("appearance")}});
}

} // namespace mk
