#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace mk {

class AlertPresenter;
class FirestoreService;

// Tells the user of writes the database could not keep ("Not Saved" with
// the store's sentence of what is full or read-only, and where). Several
// writes failing together make one alert: a new one shows only after the
// last was dismissed.
class StorageAlertPresenter : public QObject {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("Not Saved");

    StorageAlertPresenter(FirestoreService& store, AlertPresenter& alerts, QWidget* window, QObject* parent = nullptr);

private:
    void showFailure();

    FirestoreService& m_store;
    AlertPresenter& m_alerts;
    QPointer<QWidget> m_window;
    bool m_showing = false;
};

} // namespace mk
