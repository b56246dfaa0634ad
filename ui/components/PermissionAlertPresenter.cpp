#include "ui/components/PermissionAlertPresenter.h"

#include "store/FirestoreService.h"
#include "ui/components/AlertPresenter.h"

namespace mk {

PermissionAlertPresenter::PermissionAlertPresenter(FirestoreService& store, AlertPresenter& alerts, QWidget* window,
                                                   QObject* parent)
    : QObject(parent), m_store(store), m_alerts(alerts), m_window(window)
{
    connect(&m_store, &FirestoreService::permissionErrorChanged, this, &PermissionAlertPresenter::showRefusal);
    // A refusal published before the window existed is still owed an alert.
    showRefusal();
}

void PermissionAlertPresenter::showRefusal()
{
    const std::optional<QString> sentence = m_store.permissionError();
    if (!sentence)
        return;
    m_alerts.showAlert({kTitle, *sentence, m_window.data()});
    m_store.setPermissionError(std::nullopt);
}

} // namespace mk
