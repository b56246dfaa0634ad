/*
 * Asks a yes-or-no question in a message box that blocks its window but not the caller. ask()
 * packs its arguments into a request and hands it to the virtual confirm(), so a substitute
 * presenter sees those questions too. The box owns itself once opened, and its finished signal
 * picks the one callback to run.
 */
#include "ui/components/ConfirmationPresenter.h"

#include "ui/components/AlertPresenter.h"

#include <QMessageBox>
#include <QPushButton>

namespace mk {

namespace {

class WindowModalConfirmationPresenter final : public ConfirmationPresenter {
public:
    void confirm(const ConfirmationRequest& request, std::function<void()> onConfirm,
                 std::function<void()> onCancel) override
    {
        auto* box = new QMessageBox(request.parent);
        box->setObjectName(QStringLiteral("confirmationDialog"));
        box->setIcon(request.destructive ? QMessageBox::Warning : QMessageBox::Question);
        // Plain text keeps a title holding something like "<b>" as typed instead of rendering it
        // as markup.
        box->setTextFormat(Qt::PlainText);
        box->setWindowTitle(request.title);
        box->setText(request.title);
        box->setInformativeText(request.message);
        showInformativeTextPlain(box);
        widenForTitle(box);
        box->setWindowModality(Qt::WindowModal);
        QPushButton* cancel = box->addButton(request.cancelText, QMessageBox::RejectRole);
        QPushButton* ok = box->addButton(request.confirmText,
                                         request.destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
        for (auto [button, id] :
             {std::pair{cancel, request.cancelIdentifier}, std::pair{ok, request.confirmIdentifier}}) {
            // Heard by its text.
            button->setObjectName(id);
        }
        // Return must not confirm a destructive question by accident.
        box->setDefaultButton(cancel);
        // Escape or closing the window counts as the cancel button, so it ends in the onCancel
        // branch below.
        box->setEscapeButton(cancel);
        // Nobody keeps a pointer to the box, so it deletes itself on closing.
        box->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(box, &QMessageBox::finished, box, [box, ok, onConfirm, onCancel](int) {
            // The clicked button is compared, not the result code, which is opaque for custom
            // buttons. Either callback may be empty.
            if (box->clickedButton() == ok) {
                if (onConfirm)
                    onConfirm();
            } else if (onCancel) {
                onCancel();
            }
        });
        box->open();
    }
};

} // namespace

ConfirmationPresenter& ConfirmationPresenter::windowModal()
{
    static WindowModalConfirmationPresenter presenter;
    return presenter;
}

void ConfirmationPresenter::ask(QWidget* parent, const QString& title, const QString& message,
                                const QString& confirmText, std::function<void()> onConfirm,
                                std::function<void()> onCancel)
{
    // Fields not set here keep the request's defaults: destructive, "Cancel" and no identifiers.
    ConfirmationRequest request;
    request.title = title;
    request.message = message;
    request.confirmText = confirmText;
    request.parent = parent;
    confirm(request, std::move(onConfirm), std::move(onCancel));
}

ConfirmationPresenter& ConfirmationPresenter::orWindowModal(ConfirmationPresenter* presenter)
{
    return presenter ? *presenter : windowModal();
}

} // namespace mk
