#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace mk {

// A question with a cancel and a confirming answer, such as "Delete Task".
struct ConfirmationRequest {
    QString title;
    QString message;
    QString confirmText;
    QString cancelText = QStringLiteral("Cancel");
    // The confirming answer is drawn as destructive.
    bool destructive = true;
    // Accessibility identifiers of the two answers.
    QString confirmIdentifier;
    QString cancelIdentifier;
    // The window the question belongs to; may be null.
    QWidget* parent = nullptr;
};

// Asks for a confirmation without blocking: exactly one of the two actions
// runs once the user answers (cancel also when the dialog is closed any
// other way). Code takes a ConfirmationPresenter& so tests answer it.
class ConfirmationPresenter {
public:
    virtual ~ConfirmationPresenter() = default;
    virtual void confirm(const ConfirmationRequest& request, std::function<void()> onConfirm,
                         std::function<void()> onCancel = {}) = 0;

    // A destructive question answered with `confirmText` or "Cancel", asked
    // from `parent`'s window.
    void ask(QWidget* parent, const QString& title, const QString& message, const QString& confirmText,
             std::function<void()> onConfirm, std::function<void()> onCancel = {});

    // The real one: a window-modal message box opened with open().
    static ConfirmationPresenter& windowModal();
    // `presenter`, or the real one where none is given.
    static ConfirmationPresenter& orWindowModal(ConfirmationPresenter* presenter);
};

} // namespace mk
