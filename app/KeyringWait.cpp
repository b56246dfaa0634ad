/*
 * Ties the splash's signals and one timer to the wait for the keyring, with m_finished deciding
 * whether they still have an effect.
 */
#include "app/KeyringWait.h"

#include "platform/SessionSecureStorage.h"
#include "ui/components/DelayScheduler.h"
#include "ui/shell/SplashView.h"

namespace mk {

KeyringWait::KeyringWait(SplashView& splash, SessionSecureStorage& storage, DelayScheduler& scheduler,
                         std::function<void()> quit, QObject* parent)
    : QObject(parent), m_splash(&splash), m_storage(storage), m_quit(std::move(quit))
{
    scheduler.after(kPatienceMs, this, [this] {
        if (!m_finished && m_splash)
            m_splash->offerToGoOn(kWaitingText, kGoOnTitle);
    });
    connect(&splash, &SplashView::goOnRequested, this, [this] {
        if (m_finished)
            return;
        // This does not end the wait: m_finished stays false until finish(), so closing the splash
        // in between still quits.
        m_wentOn = true;
        m_storage.goOnWithoutKeyring();
    });
    connect(&splash, &SplashView::closed, this, [this] {
        if (!m_finished && m_quit)
            m_quit();
    });
}

void KeyringWait::finish()
{
    // Set before the splash is closed, since the closed handler would otherwise take this for the
    // user's closing and quit the app.
    m_finished = true;
    if (m_splash)
        m_splash->close();
}

void KeyringWait::bringForward()
{
    if (!m_splash)
        return;
    m_splash->show();
    m_splash->raise();
    m_splash->activateWindow();
}

} // namespace mk
