#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

namespace mk {

class DelayScheduler;
class SessionSecureStorage;
class SplashView;

// The launch's wait for the desktop keyring, with the splash on the screen.
//
// Invariant: while the launch waits for the keyring the process shows a
// window the user can act on. After kPatienceMs the splash says what it
// waits for and offers to go on without it (the files then serve for this
// launch, as after a dismissed unlock prompt); closing the splash before the
// wait is over quits the app, so a later launch never hands over to a
// process with nothing on the screen.
class KeyringWait final : public QObject {
    Q_OBJECT
public:
    static constexpr int kPatienceMs = 10'000;
    static inline const QString kWaitingText = QStringLiteral(
        "Marrowick is waiting for your desktop keyring, which keeps your sign-in, and it has not answered. You can "
        "go on without it: until you quit Marrowick, your sign-in is kept in files only you can read.");
    static inline const QString kGoOnTitle = QStringLiteral("Continue Without Keyring");

    // `quit` ends the app; `scheduler` times the patience.
    KeyringWait(SplashView& splash, SessionSecureStorage& storage, DelayScheduler& scheduler,
                std::function<void()> quit, QObject* parent = nullptr);

    // The wait is over: the splash goes, and its going quits nothing.
    void finish();
    bool isWaiting() const { return !m_finished; }
    // Whether the user chose to go on without the keyring.
    bool wentOn() const { return m_wentOn; }
    // Brings the splash to the front: a later launch asked for the app.
    void bringForward();

private:
    QPointer<SplashView> m_splash;
    SessionSecureStorage& m_storage;
    std::function<void()> m_quit;
    bool m_finished = false;
    bool m_wentOn = false;
};

} // namespace mk
