/*
 * Turns the alerts store's two error values into prompts. A change signal runs the matching show
 * method, which raises a flag and opens a prompt if there is a sentence and no prompt of that kind
 * is up. The answer lowers the flag and empties the store's value. Each kind has its own flag, so
 * one prompt of each can be open together.
 */
#include "ui/components/StorageAlertPresenter.h"

#include "ui/components/AlertPresenter.h"
#include "ui/components/AlertsStore.h"

#include <QClipboard>
#include <QGuiApplication>

namespace mk {

StorageAlertPresenter::StorageAlertPresenter(FirestoreService& store, AlertPresenter& alerts, QWidget* window,
                                             QObject* parent)
    : QObject(parent), m_store(new FirestoreAlertsStore(store, this)), m_alerts(alerts), m_window(window)
{
    connect(m_store, &AlertsStore::storageErrorChanged, this, &StorageAlertPresenter::showFailure);
    connect(m_store, &AlertsStore::unreadableErrorChanged, this, &StorageAlertPresenter::showUnreadable);
    // An error set before the connections were made sends no signal here, so both values are read
    // once now.
    showFailure();
    showUnreadable();
}

void StorageAlertPresenter::showUnreadable()
{
    const std::optional<QString> sentence = m_store->unreadableError();
    if (!sentence || m_showingUnreadable)
        return;
    m_showingUnreadable = true;
    PromptRequest request;
    request.title = kUnreadableTitle;
    request.message = *sentence;
    request.parent = m_window.data();
    request.buttons = {{QStringLiteral("OK"), PromptButton::Role::none, QStringLiteral("unreadableAlert_button_ok")}};
    // The answer may come after this presenter is gone; the guarded pointer then turns the
    // callback into nothing.
    QPointer<StorageAlertPresenter> self(this);
    m_alerts.showPrompt(request, [self](int, const QString&) {
        if (!self)
            return;
        self->m_showingUnreadable = false;
        self->m_store->setUnreadableError(std::nullopt);
    });
}

void StorageAlertPresenter::showFailure()
{
    const std::optional<QString> sentence = m_store->storageError();
    if (!sentence || m_showing)
        return;
    m_showing = true;
    PromptRequest request;
    request.title = kTitle;
    request.message = *sentence;
    request.parent = m_window.data();
    request.buttons = {{QStringLiteral("OK"), PromptButton::Role::none, QStringLiteral("storageAlert_button_ok")}};
    // What the user typed is offered back, so nothing of it is lost.
    const QString typed = m_store->storageErrorTyped();
    if (!typed.isEmpty())
        request.buttons.append(
            {QStringLiteral("Copy Text"), PromptButton::Role::none, QStringLiteral("storageAlert_button_copy")});
    QPointer<StorageAlertPresenter> self(this);
    m_alerts.showPrompt(request, [self, typed](int button, const QString&) {
        if (!self)
            return;
        // Button 1 is Copy Text, second in the list and present only with typed text. Either
        // button ends the alert and clears the store's value.
        if (button == 1 && !typed.isEmpty())
            QGuiApplication::clipboard()->setText(typed);
        self->m_showing = false;
        // Failures while it was up were the same story; the next one after
        // it closed alerts again.
        self->m_store->setStorageError(std::nullopt);
    });
}

} // namespace mk
