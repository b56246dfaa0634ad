#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace mk {

class ConfirmationPresenter;

// Asks "Delete <count> Tasks" before a list's selected tasks go to Recently
// Deleted; `deleteSelected` runs only once the user confirms. The answers
// carry the list's identifiers, "<screen>_button_bulkDeleteConfirm" and
// "<screen>_button_bulkDeleteCancel".
void askBulkDelete(ConfirmationPresenter& presenter, qsizetype count, const QString& message, const QString& screen,
                   QWidget* parent, std::function<void()> deleteSelected);

} // namespace mk
