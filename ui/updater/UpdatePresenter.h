#pragma once

#include "ui/updater/UpdateCheckDialog.h"

#include <QPointer>

class QWidget;

namespace mk {

class Desktop;
class UpdaterService;
struct UpdateCheckOutcome;

// Shows the outcome of a check for updates the user asked for. The app
// takes an UpdatePresenter& so tests can see what would have been shown.
class UpdatePresenter {
public:
    virtual ~UpdatePresenter() = default;
    virtual void showUpdateOutcome(const UpdateCheckOutcome& outcome, QWidget* parent) = 0;
};

// The real one: an UpdateCheckDialog opened without blocking the caller.
// "Download" opens the verified release page through the updater; a newer
// outcome replaces a dialog still on screen.
class WidgetUpdatePresenter final : public UpdatePresenter {
public:
    WidgetUpdatePresenter(UpdaterService& updater, Desktop& desktop);
    ~WidgetUpdatePresenter() override;

    void showUpdateOutcome(const UpdateCheckOutcome& outcome, QWidget* parent) override;
    // The dialog on screen, if any.
    UpdateCheckDialog* dialog() const { return m_dialog; }

private:
    UpdaterService& m_updater;
    Desktop& m_desktop;
    QPointer<UpdateCheckDialog> m_dialog;
};

} // namespace mk
