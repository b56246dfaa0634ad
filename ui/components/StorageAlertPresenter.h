#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace mk {

class AlertPresenter;
class AlertsStore;
class FirestoreService;

// Tells the user of writes the database could not keep ("Not Saved" with
// the store's sentence of what is full or read-only, and where), and of
// stored items that cannot be read and are left out of the lists. Several
// failures together make one alert of each kind: a new one shows only after
// the last was dismissed.
class StorageAlertPresenter : public QObject {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("Not Saved");
    static inline const QString kUnreadableTitle = QStringLiteral("Some Items Can\u2019t Be Read");

    StorageAlertPresenter(FirestoreService& store, AlertPresenter& alerts, QWidget* window, QObject* parent = nullptr);

private:
    void showFailure();
    void showUnreadable();

    AlertsStore* m_store;
    AlertPresenter& m_alerts;
    QPointer<QWidget> m_window;
    bool m_showing = false;
    bool m_showingUnreadable = false;
};

} // namespace mk
