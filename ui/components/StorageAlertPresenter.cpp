#include "ui/components/StorageAlertPresenter.h"

#include "store/FirestoreService.h"
#include "ui/components/AlertPresenter.h"

namespace mk {

StorageAlertPresenter::StorageAlertPresenter(FirestoreService& store, AlertPresenter& alerts, QWidget* window,
                                             QObject* parent)
    : QObject(parent), m_store(store), m_alerts(alerts), m_window(window)
{
    connect(&m_store, &FirestoreService::storageErrorChanged, this, &StorageAlertPresenter::showFailure);
    showFailure();
}

void StorageAlertPresenter::showFailure()
{
    const std::optional<QString> sentence = m_store.storageError();
    if (!sentence || m_showing)
        return;
    m_showing = true;
    PromptRequest request;
    request.title = kTitle;
    request.message = *sentence;
    request.parent = m_window.data();
    request.buttons = {{QStringLiteral("OK"), PromptButton::Role::none, QStringLiteral("storageAlert_button_ok")}};
    QPointer<StorageAlertPresenter> self(this);
    m_alerts.showPrompt(request, [self](int, const QString&) {
        if (!self)
            return;
        self->m_showing = false;
        // Failures while it was up were the same story; the next one after
        // it closed alerts again.
        self->m_store.setStorageError(std::nullopt);
    });
}

} // namespace mk
