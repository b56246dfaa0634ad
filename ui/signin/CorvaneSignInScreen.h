#pragma once

#include "account/OAuthProviderHint.h"
#include "ui/signin/CorvaneProviderButtonStyle.h"
#include "ui/signin/SignInPhase.h"

#include <QIcon>
#include <QScrollArea>
#include <QUrl>

class QLabel;
class QLineEdit;
class QPushButton;

namespace mk {

class BusySpinner;
class CorvaneProviderButtons;

// The account client's full-window sign-in screen: the host's icon, name and
// value proposition, the provider buttons, and a footer with the privacy and
// terms links. The host sets the phase; every tap goes back to it. Draws no
// background of its own (the host supplies the backdrop) and scrolls when
// the window is short.
class CorvaneSignInScreen : public QScrollArea {
    Q_OBJECT
public:
    using Phase = SignInPhase;

    struct Content {
        QIcon appIcon; // none drawn when null
        QString appName;
        QString valueProp;
        CorvaneProviderButtonStyle style;
        QUrl privacyURL;
        QUrl termsURL;
        bool hasCancel = false; // the "Cancel sign-in" link exists
        bool hasRetry = false; // Retry reaches the host
    };

    static inline const QString kOfflineTitle = QStringLiteral("Can't reach the sign-in service");
    static inline const QString kOfflineMessage = QStringLiteral("Check your connection and try again.");
    static inline const QString kRetry = QStringLiteral("Retry");
    static inline const QString kPrivacy = QStringLiteral("Privacy Policy");
    static inline const QString kTerms = QStringLiteral("Terms of Service");
    static inline const QString kNoBrowserMessage = QStringLiteral(
        "Your browser could not be opened. Open this sign-in address in a browser to continue:");
    static inline const QString kCopyAddress = QStringLiteral("Copy Address");
    static inline const QString kAddressCopied = QStringLiteral("Copied");
    // What a screen reader calls the field holding that address.
    static inline const QString kAddressFieldName = QStringLiteral("Sign-in address");
    static QString busyLine(const QString& appName);

    explicit CorvaneSignInScreen(Content content, QWidget* parent = nullptr);

    const Phase& phase() const { return m_phase; }
    void setPhase(const Phase& phase);
    CorvaneProviderButtons* providerButtons() const { return m_buttons; }

signals:
    void tapped(mk::OAuthProviderHint provider);
    void cancelTapped();
    void retryTapped();
    // A footer link; the host opens it in the browser.
    void linkActivated(const QUrl& url);

private:
    QColor secondary() const;

    Content m_content;
    Phase m_phase;
    QWidget* m_providerGroup = nullptr;
    QLabel* m_error = nullptr;
    CorvaneProviderButtons* m_buttons = nullptr;
    QWidget* m_busyRow = nullptr;
    QWidget* m_noBrowser = nullptr;
    QLineEdit* m_address = nullptr;
    QPushButton* m_copyAddress = nullptr;
    BusySpinner* m_spinner = nullptr;
    QWidget* m_offlineCard = nullptr;
};

} // namespace mk
