#pragma once

#include "ui/settings/OptOutNoteSheet.h"
#include "ui/settings/SettingsServices.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace mk {

class FormToggle;

// The "Help & Diagnostics" tab: support link, automatic diagnostic reports,
// 24-hour verbose logging, the consent to anonymous error reports (with a
// one-time note before they are turned off) and a manual diagnostic report
// that shows its reference code.
class DiagnosticsSettingsTab : public QWidget {
    Q_OBJECT
public:
    explicit DiagnosticsSettingsTab(SettingsServices services, QWidget* parent = nullptr);

    bool isUploading() const { return m_isUploading; }
    std::optional<QString> statusMessage() const { return m_statusMessage; }

    void sendDiagnosticReport();
    void setVerbose(bool on);
    // The error-report toggle written: off asks first, once.
    void setErrorTelemetry(bool on);

    QPushButton* contactLink() const { return m_contact; }
    QPushButton* learnLink() const { return m_learn; }
    FormToggle* diagnosticsToggle() const { return m_diagnostics; }
    FormToggle* verboseToggle() const { return m_verbose; }
    FormToggle* errorReportsToggle() const { return m_errorReports; }
    QPushButton* sendButton() const { return m_send; }
    QLabel* signInNote() const { return m_signInNote; }
    QLabel* statusLabel() const { return m_status; }
    OptOutNoteSheet* optOutNote() const { return m_note; }

signals:
    // A manual report ended, whatever its result.
    void reportFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    friend struct DiagnosticsSteps;

    void openPage(const QString& pathAndQuery);
    void setStatus(std::optional<QString> message);
    void refresh();

    SettingsServices m_services;
    std::optional<QString> m_statusMessage;
    bool m_isUploading = false;
    QPushButton* m_contact = nullptr;
    QPushButton* m_learn = nullptr;
    FormToggle* m_diagnostics = nullptr;
    FormToggle* m_verbose = nullptr;
    FormToggle* m_errorReports = nullptr;
    QPushButton* m_send = nullptr;
    QLabel* m_signInNote = nullptr;
    QLabel* m_status = nullptr;
    QPointer<OptOutNoteSheet> m_note;
};

} // namespace mk
