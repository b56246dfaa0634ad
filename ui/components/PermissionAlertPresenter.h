#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace mk {

class AlertPresenter;
class AlertsStore;
class FirestoreService;

// Shows the store's refusals ("Permission Denied" with the store's sentence)
// whichever screen is on, one alert per refusal, and clears the refusal once
// shown so the same sentence refused again alerts again.
class PermissionAlertPresenter : public QObject {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("Permission Denied");

    PermissionAlertPresenter(FirestoreService& store, AlertPresenter& alerts, QWidget* window,
                             QObject* parent = nullptr);

private:
    void showRefusal();

    AlertsStore* m_store;
    AlertPresenter& m_alerts;
    QPointer<QWidget> m_window;
};

} // namespace mk
