#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace mk {

// Shown while the auth state is unknown: the logo, the app's name and a
// spinner in the stored theme's accent. A wait that goes on too long can
// say what it waits for and offer a button to go on without it.
class SplashView : public QWidget {
    Q_OBJECT
public:
    explicit SplashView(const QColor& accent, QWidget* parent = nullptr);

    // Shows `why` under the spinner and a button titled `goOn`; pressing it
    // emits goOnRequested().
    void offerToGoOn(const QString& why, const QString& goOn);

signals:
    void goOnRequested();
    // The splash was closed, by the user or the app.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_why = nullptr;
    QPushButton* m_goOn = nullptr;
};

} // namespace mk
