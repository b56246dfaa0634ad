/*
 * Builds the confirmation for deleting several tasks and hands it, with the deletion itself, to
 * the presenter.
 */
#include "ui/components/BulkDeleteConfirmation.h"

#include "ui/components/ConfirmationPresenter.h"

namespace mk {

void askBulkDelete(ConfirmationPresenter& presenter, qsizetype count, const QString& message, const QString& screen,
                   QWidget* parent, std::function<void()> deleteSelected)
{
    ConfirmationRequest request;
    request.title = QStringLiteral("Delete %1 Tasks").arg(count);
    request.message = message;
    request.confirmText = QStringLiteral("Delete");
    // The prefix keeps the identifiers of different lists apart: "today" gives
    // "today_button_bulkDeleteConfirm".
    request.confirmIdentifier = screen + QStringLiteral("_button_bulkDeleteConfirm");
    request.cancelIdentifier = screen + QStringLiteral("_button_bulkDeleteCancel");
    request.parent = parent;
    presenter.confirm(request, std::move(deleteSelected));
}

} // namespace mk
