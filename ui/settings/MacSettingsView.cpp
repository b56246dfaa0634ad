#include "ui/settings/MacSettingsView.h"
#include "ui/components/AccessibleRole.h"

#include "models/SettingsKeys.h"
#include "platform/Settings.h"
#include "session/CorvaneAccountSession.h"
#include "ui/components/IconProvider.h"
#include "ui/settings/AboutSettingsTab.h"
#include "ui/settings/AccountSettingsTab.h"
#include "ui/settings/DiagnosticsSettingsTab.h"
#include "ui/settings/GeneralSettingsTab.h"
#include "ui/settings/MacAppearanceSettingsTab.h"
#include "ui/settings/SettingsLook.h"
#include "ui/settings/UpdatesSettingsTab.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace mk {

namespace keys = settingsKeys;

namespace {

struct TabInfo {
    const char* title;
    const char* symbol;
};

constexpr TabInfo kTabs[] = {
    {"General", "gearshape"},         {"Appearance", "paintpalette"},          {"Account", "person.crop.circle"},
    {"Updates", "arrow.down.circle"}, {"Help & Diagnostics", "lifepreserver"}, {"About", "info.circle"},
};

// A tab's page with the window's padding around it; the Appearance page
// draws its own background to the edges.
QWidget* padded(QWidget* content, int margin)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->addWidget(content);
    return page;
}

// The same, scrolling when the content is taller than the window.
QWidget* scrolled(QWidget* content, int margin)
{
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes to the page's controls; the page only scrolls them into view.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(padded(content, margin));
    return scroll;
}

} // namespace

MacSettingsView::MacSettingsView(SettingsServices services, Host host, QWidget* parent)
    : QWidget(parent), m_services(resolved(std::move(services))), m_host(host)
{
    setObjectName(QStringLiteral("settings_window"));
    setAutoFillBackground(true);
    if (m_host == Host::window) {
        // Its own window closes the way every other window and sheet of the
        // app does: Escape, and the platform's close-window keys.
        // The platform's bindings for closing, Ctrl+W among them on every
        // desktop, each once: one sequence on two shortcuts would fire neither.
        QList<QKeySequence> closing = QKeySequence::keyBindings(QKeySequence::Close);
        for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
            if (!closing.contains(keys))
                closing.append(keys);
        for (const QKeySequence& keys : std::as_const(closing)) {
            auto* shortcut = new QShortcut(keys, this);
            shortcut->setContext(Qt::WindowShortcut);
            connect(shortcut, &QShortcut::activated, this, [this] { window()->close(); });
        }
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    m_tabs = new BarlessTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("settings_tabs"));
    m_tabs->setDocumentMode(true);
    // Six titles do not fit a tab bar 480 pixels wide; a row of buttons
    // with the symbol above the title does, as a settings window's toolbar.
    m_tabs->tabBar()->hide();
    // The tab view would hand the keyboard to its hidden bar and hold it
    // there; the row of buttons is the keyboard's way between tabs.
    m_tabs->setFocusPolicy(Qt::NoFocus);
    m_tabs->tabBar()->setFocusPolicy(Qt::NoFocus);
    m_tabRow = new QWidget(this);
    m_tabRow->setObjectName(QStringLiteral("settings_tabRow"));
    // A reader hears the row of buttons as the tabs.
    setAccessibleRole(m_tabRow, QAccessible::PageTabList);
    m_tabRow->setAccessibleName(tr("Settings"));
    auto* row = new QHBoxLayout(m_tabRow);
    row->setContentsMargins(0, 0, 0, 8);
    row->setSpacing(2);
    auto* group = new QButtonGroup(m_tabRow);
    for (int i = 0; i < int(std::size(kTabs)); ++i) {
        auto* button = new PageTabButton(m_tabRow);
        // A literal ampersand, not a mnemonic.
        button->setText(QString::fromUtf8(kTabs[i].title).replace(QLatin1Char('&'), QStringLiteral("&&")));
        button->setAccessibleName(QString::fromUtf8(kTabs[i].title));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setCheckable(true);
        button->setIconSize(QSize(20, 20));
        button->setCursor(Qt::PointingHandCursor);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QFont f = button->font();
        f.setPixelSize(11);
        button->setFont(f);
        group->addButton(button, i);
        row->addWidget(button);
        m_tabButtons.append(button);
    }
    connect(group, &QButtonGroup::idClicked, m_tabs, &QTabWidget::setCurrentIndex);
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (QAbstractButton* button = m_tabButtons.value(index))
            button->setChecked(true);
    });
    layout->addWidget(m_tabRow);

    m_general = new GeneralSettingsTab(m_services);
    m_appearance = new MacAppearanceSettingsTab(m_services);
    m_account = new AccountSettingsTab(m_services);
    m_updates = new UpdatesSettingsTab(m_services);
    m_diagnostics = new DiagnosticsSettingsTab(m_services);
    m_about = new AboutSettingsTab(m_services);
    const QList<QWidget*> pages{scrolled(m_general, 12),   m_appearance,
                                padded(m_account, 12),     padded(m_updates, 12),
                                padded(m_diagnostics, 12), padded(m_about, 12)};
    for (int i = 0; i < pages.size(); ++i)
        m_tabs->addTab(pages.at(i), QString::fromUtf8(kTabs[i].title));
    layout->addWidget(m_tabs);
    m_tabButtons.value(0)->setChecked(true);

    connect(m_services.settings, &Settings::changed, this, [this](const QString& key) {
        if (key == keys::appTheme || key == keys::appearanceMode)
            applyLook();
    });
    if (m_services.account) {
        m_signedIn = m_services.account->corvaneAccountUID().has_value();
        connect(m_services.account, &CorvaneAccountSession::corvaneAccountUIDChanged, this,
                &MacSettingsView::signedInChanged);
    }
    applyLook();
}

void MacSettingsView::applyLook()
{
    const Settings& settings = *m_services.settings;
    const QString modeRaw = settings.get(keys::appearanceMode);
    const QString themeRaw = settings.get(keys::appTheme);
    setEnvironmentTheme(this, themeOrStellar(themeRaw));
    setEnvironmentAppearanceMode(this, settingsLook::modeOrDark(modeRaw));
    const QPalette p = settingsLook::palette(modeRaw, themeOrStellar(themeRaw));
    setPalette(p);
    const QColor iconColor = p.color(QPalette::WindowText);
    for (int i = 0; i < m_tabButtons.size(); ++i)
        m_tabButtons.at(i)->setIcon(
            QIcon(IconProvider::shared().pixmap(QString::fromUtf8(kTabs[i].symbol), iconColor, 20, 2.0)));
    QColor chosen = iconColor;
    chosen.setAlphaF(0.14f);
    // A widget under a style sheet no longer inherits its parent's palette,
    // so the titles are given the window's text colour by the sheet itself.
    m_tabRow->setStyleSheet(
        QStringLiteral("QToolButton { color: %2; border: none; border-radius: 6px; padding: 4px 2px; }"
                       " QToolButton:checked { background: %1; }")
            .arg(chosen.name(QColor::HexArgb), iconColor.name(QColor::HexArgb)));
}

void MacSettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_host != Host::window || m_settingsWindow)
        return;
    // A window just shown is not fully set up until the next turn.
    QTimer::singleShot(0, this, [this] {
        if (!m_settingsWindow && isVisible())
            m_settingsWindow = window();
    });
}

void MacSettingsView::signedInChanged()
{
    const bool signedIn = m_services.account->corvaneAccountUID().has_value();
    if (signedIn == m_signedIn)
        return;
    m_signedIn = signedIn;
    if (!signedIn && m_settingsWindow)
        m_settingsWindow->close();
}

} // namespace mk
