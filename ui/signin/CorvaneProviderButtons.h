#pragma once

#include "account/OAuthProviderHint.h"
#include "ui/signin/CorvaneProviderButtonStyle.h"

#include <QAbstractButton>
#include <QWidget>

class QPushButton;

namespace mk {

// One provider button: icon and title centred on a rounded fill, the title
// as its accessible name. Drawn by hand so the colours are exactly the
// provider's, whatever the desktop style.
class ProviderButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        QColor fill;
        QColor text;
        QColor outline; // invalid: none
    };

    ProviderButton(OAuthProviderHint provider, const QString& title, Look look, QWidget* parent = nullptr);

    OAuthProviderHint provider() const { return m_provider; }
    const Look& look() const { return m_look; }
    void setDrawOpacity(qreal opacity);
    qreal drawOpacity() const { return m_opacity; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {120, 48}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OAuthProviderHint m_provider;
    Look m_look;
    qreal m_opacity = 1.0;
};

// The column of sign-in buttons: "Sign in with Apple", "Sign in with
// Google", "Continue with email", and while busy an optional "Cancel
// sign-in" link. Busy disables the three (the Apple one also dims); the link
// is never disabled.
class CorvaneProviderButtons : public QWidget {
    Q_OBJECT
public:
    static inline const QString kAppleTitle = QStringLiteral("Sign in with Apple");
    static inline const QString kGoogleTitle = QStringLiteral("Sign in with Google");
    static inline const QString kEmailTitle = QStringLiteral("Continue with email");
    static inline const QString kCancelTitle = QStringLiteral("Cancel sign-in");

    explicit CorvaneProviderButtons(CorvaneProviderButtonStyle style, QWidget* parent = nullptr);

    // `cancellable`: the host listens for cancelPending.
    void setBusy(bool busy, bool cancellable);
    bool isBusy() const { return m_busy; }
    const CorvaneProviderButtonStyle& style() const { return m_style; }
    ProviderButton* button(OAuthProviderHint provider) const;
    QPushButton* cancelLink() const { return m_cancel; }

signals:
    void tapped(mk::OAuthProviderHint provider);
    void cancelPending();

private:
    CorvaneProviderButtonStyle m_style;
    bool m_busy = false;
    ProviderButton* m_apple;
    ProviderButton* m_google;
    ProviderButton* m_email;
    QPushButton* m_cancel;
};

} // namespace mk
