/*
 * Puts up a sharing screen's question or error alert, one at a time for each flag the caller
 * passes. Both functions return if the flag is set, otherwise set it, hand a request to the
 * presenter, and clear the flag on the answer before running the caller's follow-up. The flag is
 * written through a raw pointer as long as the screen exists, so it has to live at least as long
 * as the screen.
 */
#include "ui/sharing/SharingAlerts.h"

#include "ui/components/AlertPresenter.h"

#include <QPointer>
#include <QWidget>

namespace mk {

void askSharingQuestion(ConfirmationPresenter* presenter, QWidget* screen, const QString& title, const QString& message,
                        const QString& confirmText, const QString& identifierStem, bool* asking,
                        std::function<void()> onConfirm, std::function<void()> onCancel)
{
    if (*asking)
        return;
    *asking = true;
    ConfirmationRequest request;
    request.title = title;
    request.message = message;
    request.confirmText = confirmText;
    request.confirmIdentifier = identifierStem + QStringLiteral("Confirm");
    request.cancelIdentifier = identifierStem + QStringLiteral("Cancel");
    request.parent = screen;
    QPointer<QWidget> guard(screen);
    // Wraps either action the same way, so confirming and cancelling both release the flag. It is
    // released before `then` runs, which lets that action ask the next question at once.
    auto answer = [guard, asking](std::function<void()> then) {
        return [guard, asking, then = std::move(then)] {
            if (!guard)
                return;
            *asking = false;
            if (then)
                then();
        };
    };
    ConfirmationPresenter& confirmations = ConfirmationPresenter::orWindowModal(presenter);
    confirmations.confirm(request, answer(std::move(onConfirm)), answer(std::move(onCancel)));
}

void showSharingError(AlertPresenter* presenter, QWidget* screen, const QString& title, const QString& message,
                      const QString& okIdentifier, bool* showing, std::function<void()> closed)
{
    if (*showing)
        return;
    *showing = true;
    PromptRequest request;
    request.title = title;
    request.message = message;
    request.buttons = {PromptButton{QStringLiteral("OK"), PromptButton::Role::none, okIdentifier}};
    request.parent = screen;
    static WidgetAlertPresenter fallback;
    AlertPresenter& alerts = presenter ? *presenter : fallback;
    QPointer<QWidget> guard(screen);
    // The button index and the text are ignored: with a single "OK", each way of closing means the
    // same.
    alerts.showPrompt(request, [guard, showing, closed = std::move(closed)](int, QString) {
        if (!guard)
            return;
        *showing = false;
        if (closed)
            closed();
    });
}

} // namespace mk
