/*
 * Decides which screen fills the main window and keeps the theme environment in step with the
 * settings. Auth and consent signals lead to refresh(), which replaces the screen when the choice
 * has changed; the theme and appearance keys lead to applyEnvironment(), which leaves the screen
 * standing. The constructor applies the environment before its first refresh(), so a screen that
 * reads theme colours while being built finds them in place.
 */
#include "ui/shell/MacRootView.h"

#include "models/SettingsKeys.h"
#include "platform/Settings.h"
#include "session/AuthService.h"
#include "session/CorvaneAccountSession.h"
#include "ui/components/ThemedBackground.h"
#include "ui/shell/MacAppIcon.h"
#include "ui/shell/MacSidebarRootView.h"
#include "ui/shell/SplashView.h"
#include "ui/shell/StoredAppearance.h"
#include "ui/signin/ConsentConfirmView.h"
#include "ui/signin/MacSignInScreen.h"
#include "ui/theme/HexColor.h"

#include <QDesktopServices>
#include <QVBoxLayout>

namespace mk {

namespace {

QPalette schemePalette(ColorScheme scheme)
{
    const bool light = scheme == ColorScheme::light;
    const QColor text = light ? colorFromHex(u"111827") : QColor(Qt::white);
    QPalette p;
    p.setColor(QPalette::Window, light ? QColor(0xf3, 0xf4, 0xf6) : QColor(0x1f, 0x22, 0x2a));
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Base, light ? QColor(Qt::white) : QColor(0x2a, 0x2e, 0x38));
    p.setColor(QPalette::Button, light ? QColor(0xe5, 0xe7, 0xeb) : QColor(0x33, 0x37, 0x41));
    return p;
}

} // namespace

MacRootView::MacRootView(const ShellServices& services, QWidget* parent) : QWidget(parent), m_services(services)
{
    setObjectName(QStringLiteral("root_view"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ThemedBackground::apply(this);

    // Both signals feed the same slot because the choice depends on the two sources together;
    // refresh() reads their current state, so it does not matter which one fires first.
    connect(m_services.auth, &AuthService::authStateChanged, this, &MacRootView::refresh);
    connect(m_services.account, &CorvaneAccountSession::needsConsentConfirmChanged, this, &MacRootView::refresh);
    connect(m_services.settings, &Settings::changed, this, [this](const QString& key) {
        if (key == settingsKeys::appTheme || key == settingsKeys::appearanceMode)
            applyEnvironment();
    });
    applyEnvironment();
    refresh();
}

void MacRootView::applyEnvironment()
{
    const Settings& settings = *m_services.settings;
    const QString modeRaw = settings.get(settingsKeys::appearanceMode);
    // Written at the top of the window: sheets opened over it are children
    // of the window, not of this view, and read their mode from there too,
    // so they open in it and follow a change while open.
    applyStoredAppearance(settings, window());
    m_scheme = rootColorScheme(modeRaw);
    // Child widgets inherit these colours unless they set their own; the view itself is told not
    // to fill its rectangle with the Window colour.
    setPalette(schemePalette(m_scheme));
    setAutoFillBackground(false);
}

bool MacRootView::event(QEvent* event)
{
    // Placed into another window: that window carries the mode from now on.
    if (event->type() == QEvent::ParentChange && window() != this)
        applyEnvironment();
    return QWidget::event(event);
}

// A signal that leads to the same choice keeps the present screen, with whatever the user has
// typed or opened in it. The m_screen test makes the first call build one even if the choice
// equals the initial splash value.
void MacRootView::refresh()
{
    const AuthState& state = m_services.auth->authState();
    // The consent flag counts while signed in; after a sign-out a flag still set cannot bring up
    // the consent screen.
    const bool consent = state.isSignedIn() && m_services.account->needsConsentConfirm();
    const RootChoice choice = chooseRootScreen(state.kind, consent);
    if (m_screen && choice == m_choice)
        return;
    m_choice = choice;
    if (m_screen)
        delete m_screen;
    // The old screen is gone before the new one is built, so the two do not coexist in the layout.
    m_screen = buildScreen(choice.screen);
    if (choice.sizerPhase)
        new OnboardingWindowSizer(*choice.sizerPhase, m_screen);
    layout()->addWidget(m_screen);
    // Emitted last, so a slot that asks for currentScreen() or currentScreenWidget() gets the new
    // values.
    emit screenChanged(choice.screen);
}

QWidget* MacRootView::buildScreen(RootScreen screen)
{
    switch (screen) {
    case RootScreen::splash: {
        const QString themeRaw = m_services.settings->get(settingsKeys::appTheme);
        // The accent is resolved from the stored theme at the moment the splash is built.
        return new SplashView(colorFromHex(mk::palette(rootTheme(themeRaw)).accent), this);
    }
    case RootScreen::signIn: {
        auto* view = new MacSignInScreen(*m_services.account, MacAppIcon::bundledIcon(), {}, this);
        view->setObjectName(QStringLiteral("root_signIn"));
        connect(view, &MacSignInScreen::openUrlRequested, this,
                [](const QUrl& url) { QDesktopServices::openUrl(url); });
        return view;
    }
    case RootScreen::consent: {
        auto* view = new ConsentConfirmView(*m_services.account, QLocale(), this);
        view->setObjectName(QStringLiteral("root_consent"));
        connect(view, &ConsentConfirmView::openUrlRequested, this,
                [](const QUrl& url) { QDesktopServices::openUrl(url); });
        return view;
    }
    case RootScreen::sidebar: return new MacSidebarRootView(m_services, this);
    }
    return nullptr;
}

} // namespace mk
