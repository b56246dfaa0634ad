#pragma once

#include "ui/components/ConfirmationPresenter.h"

#include <QString>
#include <functional>

class QWidget;

namespace mk {

class AlertPresenter;

// Asks a sharing screen's question once: while `*asking` is set nothing new
// is asked; the answer clears it and runs one of the actions, unless the
// screen has gone meanwhile. The answers' identifiers are `identifierStem`
// followed by "Confirm" and "Cancel". A null presenter takes the real one.
void askSharingQuestion(ConfirmationPresenter* presenter, QWidget* screen, const QString& title, const QString& message,
                        const QString& confirmText, const QString& identifierStem, bool* asking,
                        std::function<void()> onConfirm, std::function<void()> onCancel);

// Shows a sharing screen's error alert with its one "OK" once; `closed` runs
// when it goes away, however, unless the screen has gone.
void showSharingError(AlertPresenter* presenter, QWidget* screen, const QString& title, const QString& message,
                      const QString& okIdentifier, bool* showing, std::function<void()> closed);

} // namespace mk
