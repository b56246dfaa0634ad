/*
 * Puts an update check's outcome on screen as one non-blocking dialog at a time and routes its
 * buttons: download to the updater, notes to the desktop.
 */
#include "ui/updater/UpdatePresenter.h"

#include "platform/Desktop.h"
#include "ui/updater/UpdateCheckDialog.h"
#include "updater/UpdaterService.h"

namespace mk {

WidgetUpdatePresenter::WidgetUpdatePresenter(UpdaterService& updater, Desktop& desktop)
    : m_updater(updater), m_desktop(desktop)
{
}

WidgetUpdatePresenter::~WidgetUpdatePresenter()
{
    // Null once Qt has deleted a closed dialog; otherwise deleting it also ends the connections
    // whose lambdas capture this presenter.
    delete m_dialog;
}

void WidgetUpdatePresenter::showUpdateOutcome(const UpdateCheckOutcome& outcome, QWidget* parent)
{
    if (m_dialog)
        m_dialog->close();
    auto* dialog = new UpdateCheckDialog(outcome, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &UpdateCheckDialog::downloadRequested, dialog, [this] { m_updater.installUpdate(); });
    QObject::connect(dialog, &UpdateCheckDialog::releaseNotesRequested, dialog,
                     [this](const QUrl& url) { m_desktop.openUrl(url); });
    m_dialog = dialog;
    dialog->open();
    dialog->raise();
    dialog->activateWindow();
}

} // namespace mk
