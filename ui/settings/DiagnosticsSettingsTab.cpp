/*
 * Builds the Help & Diagnostics page and keeps its controls in step with the stored settings, the
 * log's verbose state and the account session. Clicks write to the settings, the log or the
 * consent helper, and refresh() then reads everything back, so the widgets hold no state of their
 * own that could drift. Changes made elsewhere arrive through the signals connected in the
 * constructor and end in the same refresh(). Sending a report runs as a coroutine beside the tab,
 * with m_isUploading keeping a second one from starting and m_statusMessage carrying progress and
 * result.
 */
#include "ui/settings/DiagnosticsSettingsTab.h"

#include "diagnostics/DiagnosticError.h"
#include "diagnostics/DiagnosticLog.h"
#include "diagnostics/DiagnosticUploader.h"
#include "diagnostics/ErrorTelemetryConsent.h"
#include "diagnostics/HttpTransportError.h"
#include "models/SettingsKeys.h"
#include "platform/Desktop.h"
#include "platform/Settings.h"
#include "session/CorvaneAccountSession.h"
#include "ui/components/FormToggle.h"
#include "ui/components/PaletteSymbol.h"
#include "ui/components/SheetPresenter.h"
#include "ui/settings/OptOutNoteSheet.h"
#include "ui/settings/SettingsLook.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace mk {

namespace keys = settingsKeys;

// Runs the upload and reports back to the tab. Both arguments are taken by value, so they live in
// the coroutine's frame and stay valid if the tab is destroyed during the wait.
struct DiagnosticsSteps {
    static QCoro::Task<> send(QPointer<DiagnosticsSettingsTab> tab, SettingsServices s)
    {
        QString message;
        try {
            QCoro::Task<QString> uploading = s.uploadReport();
            const QString code = co_await std::move(uploading);
            message = QStringLiteral("Report sent. Reference code: ") + code;
        } catch (const DiagnosticError& e) {
            message = e.description();
        } catch (const HttpTransportError& e) {
            message = e.description();
        } catch (const std::exception& e) {
            message = QString::fromUtf8(e.what());
        }
        // The tab may have gone while the upload ran; the QPointer is null then and the result is
        // dropped.
        if (!tab)
            co_return;
        tab->setStatus(message);
        // setStatus() has already refreshed, but with the flag still set. Clearing it needs the
        // second refresh() to enable the button and restore its title. The signal comes last, so
        // listeners find the tab ready for another report.
        tab->m_isUploading = false;
        tab->refresh();
        emit tab->reportFinished();
    }
};

// Settings, log, desktop and sheets are used without a null check and must be set once resolved()
// returns; the account may be null, which counts as signed out.
DiagnosticsSettingsTab::DiagnosticsSettingsTab(SettingsServices services, QWidget* parent)
    : QWidget(parent), m_services(resolved(std::move(services)))
{
    Settings& settings = *m_services.settings;
    const settingsLook::TabFrame frame = settingsLook::tabFrame(this);
    QWidget* page = frame.page;
    auto* stack = new QVBoxLayout(page);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);

    stack->addWidget(
        settingsLook::text(QStringLiteral("Help & Diagnostics"), settingsLook::kHeadline, QFont::Bold, page));
    stack->addWidget(settingsLook::text(QStringLiteral("Support"), settingsLook::kSubheadline, QFont::DemiBold, page));
    m_contact = settingsLook::link(QStringLiteral("Contact Support"), settingsLook::kBody, page);
    connect(m_contact, &QPushButton::clicked, this,
            [this] { openPage(QStringLiteral("/contact?app=marrowick&platform=mac")); });
    stack->addWidget(m_contact, 0, Qt::AlignLeft);
    stack->addWidget(settingsLook::caption(QStringLiteral("Questions or trouble? Reach out and we'll help."), page));
    stack->addWidget(settingsLook::divider(page));

    m_diagnostics = new FormToggle(QStringLiteral("Send anonymous diagnostic reports when something goes wrong"), page);
    // clicked fires for the user's clicks and not for setChecked(), so refresh() cannot write a
    // value back. The lambda holds the settings by reference, so they must outlive the tab.
    connect(m_diagnostics, &QCheckBox::clicked, this,
            [&settings](bool on) { settings.set(DiagnosticUploader::kEnabledKey, on); });
    stack->addWidget(m_diagnostics);
    stack->addWidget(settingsLook::caption(
        QStringLiteral("Includes app version and OS version, plus recent app logs when available. Never includes the "
                       "contents of your tasks."),
        page));
    stack->addWidget(settingsLook::divider(page));

    m_verbose = new FormToggle(QStringLiteral("Verbose diagnostics"), page);
    connect(m_verbose, &QCheckBox::clicked, this, &DiagnosticsSettingsTab::setVerbose);
    stack->addWidget(m_verbose);
    stack->addWidget(
        settingsLook::caption(QStringLiteral("Raises log detail for 24 hours. Resets automatically."), page));
    stack->addWidget(settingsLook::divider(page));

    m_errorReports = new FormToggle(QStringLiteral("Send anonymous error reports automatically"), page);
    connect(m_errorReports, &QCheckBox::clicked, this, &DiagnosticsSettingsTab::setErrorTelemetry);
    stack->addWidget(m_errorReports);
    stack->addWidget(settingsLook::caption(
        QStringLiteral("When something goes wrong, a brief technical summary is sent automatically to help us fix it "
                       "faster. It includes only error types, app version, and OS version \u2014 never the contents of "
                       "your tasks, your account details, or any personal information."),
        page));
    m_learn = settingsLook::link(QStringLiteral("Learn what's included in these reports"), settingsLook::kCaption,
                                 page);
    connect(m_learn, &QPushButton::clicked, this, [this] { openPage(QStringLiteral("/privacy#error-reports")); });
    stack->addWidget(m_learn, 0, Qt::AlignLeft);
    stack->addWidget(settingsLook::divider(page));

    m_send = new QPushButton(page);
    showPaletteSymbol(m_send, QStringLiteral("paperplane"), QPalette::ButtonText, 14);
    connect(m_send, &QPushButton::clicked, this, &DiagnosticsSettingsTab::sendDiagnosticReport);
    stack->addWidget(m_send, 0, Qt::AlignLeft);
    m_signInNote = settingsLook::caption(QStringLiteral("Sign in to send a diagnostic report."), page);
    stack->addWidget(m_signInNote);
    m_status = settingsLook::caption(QString(), page);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stack->addWidget(m_status);
    stack->addStretch();
    frame.finish();

    // The consent keys are watched along with the two plain toggles because the third toggle shows
    // what ErrorTelemetryConsent::isEnabled() works out, not one stored value read here.
    connect(&settings, &Settings::changed, this, [this](const QString& key) {
        if (key == DiagnosticUploader::kEnabledKey || key == keys::verboseDiagnosticsEnabled ||
            key == ErrorTelemetryConsent::Keys::enabled || key == ErrorTelemetryConsent::Keys::optOutShown ||
            key == ErrorTelemetryConsent::Keys::euOptInShown || key == ErrorTelemetryConsent::Keys::resolvedIsEU)
            refresh();
    });
    if (m_services.account) {
        connect(m_services.account, &CorvaneAccountSession::corvaneAccountUIDChanged, this,
                &DiagnosticsSettingsTab::refresh);
        connect(m_services.account, &CorvaneAccountSession::firebaseMirrorStateChanged, this,
                &DiagnosticsSettingsTab::refresh);
    }
    // The send button was made without a title and the toggles without a state; this first pass
    // fills them in.
    refresh();
}

void DiagnosticsSettingsTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The log decides whether verbose is on, and the setting is only a copy for the toggle. The
    // expiry check has to come first, or a period that ran out while the tab was hidden would be
    // copied as still active.
    m_services.log->revertVerboseIfExpired();
    m_services.settings->set(keys::verboseDiagnosticsEnabled, m_services.log->isVerboseActive());
    refresh();
}

void DiagnosticsSettingsTab::refresh()
{
    const Settings& settings = *m_services.settings;
    {
        // Silences toggled() while the stored values are put in; the braces end the blocking
        // before the rest is updated.
        const QSignalBlocker b1(m_diagnostics), b2(m_verbose), b3(m_errorReports);
        m_diagnostics->setChecked(settings.get(DiagnosticUploader::kEnabledKey));
        m_verbose->setChecked(settings.get(keys::verboseDiagnosticsEnabled));
        m_errorReports->setChecked(ErrorTelemetryConsent::isEnabled(settings));
    }
    // The send button and the sign-in note exclude each other: exactly one of them is made
    // visible, depending on whether a session is stored.
    const bool signedIn = m_services.account && m_services.account->currentSession().has_value();
    m_send->setVisible(signedIn);
    m_send->setEnabled(!m_isUploading);
    m_send->setText(m_isUploading ? QStringLiteral("Sending\u2026") : QStringLiteral("Send Diagnostic Report"));
    m_signInNote->setVisible(!signedIn);
    m_status->setVisible(m_statusMessage.has_value());
    m_status->setText(m_statusMessage.value_or(QString()));
}

void DiagnosticsSettingsTab::openPage(const QString& pathAndQuery)
{
    // A path with a leading slash replaces the website's own path. If the website is empty, the
    // result stays relative without a scheme and nothing is opened.
    const QUrl url = m_services.website.resolved(QUrl(pathAndQuery));
    if (url.isValid() && !url.scheme().isEmpty())
        m_services.desktop->openUrl(url);
}

// Passing nullopt hides the status line.
void DiagnosticsSettingsTab::setStatus(std::optional<QString> message)
{
    m_statusMessage = std::move(message);
    refresh();
}

void DiagnosticsSettingsTab::setVerbose(bool on)
{
    m_services.log->setVerbose(on);
    // Stores what the log reports after the call rather than the requested value, so the toggle
    // shows the state really in force.
    m_services.settings->set(keys::verboseDiagnosticsEnabled, m_services.log->isVerboseActive());
    refresh();
}

void DiagnosticsSettingsTab::setErrorTelemetry(bool on)
{
    // Turning on takes effect at once. Turning off may first need the note, and until one of its
    // two signals arrives the stored consent is untouched.
    Settings& settings = *m_services.settings;
    if (on) {
        ErrorTelemetryConsent::setEnabled(true, settings);
    } else if (ErrorTelemetryConsent::shouldShowOptOutNote(settings)) {
        // Asks first; the toggle stays on meanwhile.
        refresh();
        // A note that is still open is kept, so a repeated click doesn't stack a second sheet.
        if (m_note)
            return;
        m_note = new OptOutNoteSheet(this);
        // Keeping the reports only records that the note was seen; the consent itself is not
        // written.
        connect(m_note, &OptOutNoteSheet::keepRequested, this, [this, &settings] {
            ErrorTelemetryConsent::markOptOutNoteShown(settings);
            m_note->done(QDialog::Accepted);
        });
        // Both answers close with Accepted, as the choice is already stored by then. This path has
        // no refresh() of its own: the toggle follows through Settings::changed.
        connect(m_note, &OptOutNoteSheet::turnOffRequested, this, [this, &settings] {
            ErrorTelemetryConsent::setEnabled(false, settings);
            ErrorTelemetryConsent::markOptOutNoteShown(settings);
            m_note->done(QDialog::Accepted);
        });
        m_services.sheets->presentSheet(m_note, window());
        return;
    } else {
        ErrorTelemetryConsent::setEnabled(false, settings);
    }
    refresh();
}

void DiagnosticsSettingsTab::sendDiagnosticReport()
{
    if (m_isUploading)
        return;
    // Set before setStatus(), whose refresh() then disables the button and shows the sending
    // title. It must also precede send(), which starts running at once and may even finish within
    // this call.
    m_isUploading = true;
    setStatus(QStringLiteral("Preparing report\u2026"));
    // The returned task is dropped on purpose: a QCoro task keeps running without its handle, and
    // the outcome comes back through the tab pointer.
    DiagnosticsSteps::send(QPointer<DiagnosticsSettingsTab>(this), m_services);
}

} // namespace mk
