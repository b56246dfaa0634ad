#pragma once

#include "ui/settings/SettingsServices.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace mk {

class FormToggle;

// The "Updates" tab: the running version, a manual update check, the
// updater's last failure, and the beta channel. The updater reads the beta
// setting each time it picks its channels.
class UpdatesSettingsTab : public QWidget {
    Q_OBJECT
public:
    explicit UpdatesSettingsTab(SettingsServices services, QWidget* parent = nullptr);

    // Stores the choice; turning it on also checks at once when a check can
    // start.
    void setBetaUpdatesEnabled(bool enabled);

    QLabel* versionLabel() const { return m_version; }
    QPushButton* checkButton() const { return m_check; }
    QLabel* statusLabel() const { return m_status; }
    QLabel* disabledNote() const { return m_disabledNote; }
    QLabel* unconfiguredNote() const { return m_unconfiguredNote; }
    FormToggle* betaToggle() const { return m_beta; }

private:
    void refresh();

    SettingsServices m_services;
    QLabel* m_version = nullptr;
    QPushButton* m_check = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_disabledNote = nullptr;
    QLabel* m_unconfiguredNote = nullptr;
    FormToggle* m_beta = nullptr;
};

} // namespace mk
