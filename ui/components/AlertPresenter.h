#pragma once

#include <QString>

class QWidget;

namespace mk {

// A message the user acknowledges with OK.
struct AlertRequest {
    QString messageText;
    QString informativeText;
    // The window the alert belongs to; may be null.
    QWidget* parent = nullptr;
};

// Shows alerts. Code takes an AlertPresenter& so tests can see what would
// have been shown without a modal loop.
class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    virtual void showAlert(const AlertRequest& request) = 0;
};

// The real alert: a warning message box, opened without blocking the caller
// and deleted when closed.
class WidgetAlertPresenter final : public AlertPresenter {
public:
    void showAlert(const AlertRequest& request) override;
};

} // namespace mk
