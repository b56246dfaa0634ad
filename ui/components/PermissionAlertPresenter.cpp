#include "ui/components/PermissionAlertPresenter.h"

#include "ui/components/AlertPresenter.h"
#include "ui/components/AlertsStore.h"
#include "ui/components/RefusalTakeover.h"

namespace mk {

PermissionAlertPresenter::PermissionAlertPresenter(FirestoreService& store, AlertPresenter& alerts, QWidget* window,
                                                   QObject* parent)
    : QObject(parent), m_store(new FirestoreAlertsStore(store, this)), m_alerts(alerts), m_window(window)
{
    connect(m_store, &AlertsStore::permissionErrorChanged, this, &PermissionAlertPresenter::showRefusal);
    // A refusal published before the window existed is still owed an alert.
    showRefusal();
}

void PermissionAlertPresenter::showRefusal()
{
    const std::optional<QString> sentence = m_store->permissionError();
    if (!sentence)
        return;
    // A screen that shows refusals under its own title has them while it is
    // on screen; it clears them itself.
    if (RefusalTakeover::isClaimed(m_window.data()))
        return;
    m_alerts.showAlert({kTitle, *sentence, m_window.data()});
    m_store->setPermissionError(std::nullopt);
}

} // namespace mk
