#pragma once

#include "ui/signin/SignInScreenModel.h"

#include <QIcon>
#include <QWidget>

namespace mk {

class CorvaneAccountSession;
class CorvaneSignInScreen;

// The main window's screen while signed out: a dark backdrop with the
// account sign-in screen on it, filled with the app's logo, name and value
// proposition; taps go to the sign-in model.
class MacSignInScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kAppName = QStringLiteral("Marrowick");
    static inline const QString kValueProp = QStringLiteral("Every task, every device, always in sync.");

    MacSignInScreen(CorvaneAccountSession& session, QIcon logo, SignInScreenModel::Analytics analytics = {},
                    QWidget* parent = nullptr);

    SignInScreenModel& model() { return m_model; }
    CorvaneSignInScreen* screen() const { return m_screen; }

signals:
    // A footer link to open in the browser.
    void openUrlRequested(const QUrl& url);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    SignInScreenModel m_model;
    CorvaneSignInScreen* m_screen;
};

} // namespace mk
