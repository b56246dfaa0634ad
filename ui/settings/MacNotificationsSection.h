#pragma once

#include "models/SettingsKeys.h"
#include "ui/settings/SettingsServices.h"

#include <QWidget>
#include <array>

class QCheckBox;
class QTimeEdit;

namespace mk {

class FormToggle;

// Notifications on or off against the system permission, and the three
// daily digests with their times. Schedules nothing itself: every change
// goes to the notification service, which reads the stored settings.
class MacNotificationsSection : public QWidget {
    Q_OBJECT
public:
    static inline const QString kDeniedTitle = QStringLiteral("Notifications are turned off");

    explicit MacNotificationsSection(SettingsServices services, QWidget* parent = nullptr);

    bool requestInFlight() const { return m_requestInFlight; }
    // Asks for the permission and, once granted, schedules reminders and
    // digests; a second call while one runs does nothing.
    void enableNotifications();
    void disableNotifications();

    FormToggle* toggle() const { return m_toggle; }
    FormToggle* digestToggle(int slot) const { return m_digests.at(slot - 1).toggle; }
    QTimeEdit* digestTime(int slot) const { return m_digests.at(slot - 1).time; }
    QWidget* digestRows() const { return m_digestRows; }

signals:
    // An enabling request ended, whatever its answer.
    void enablingFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Digest {
        FormToggle* toggle = nullptr;
        QTimeEdit* time = nullptr;
    };
    friend struct NotificationsSteps;

    QWidget* digestRow(int slot, const QString& label);
    void setRequestInFlight(bool inFlight);
    void showDeniedAlert();
    void refresh();

    SettingsServices m_services;
    bool m_requestInFlight = false;
    FormToggle* m_toggle = nullptr;
    QWidget* m_digestRows = nullptr;
    std::array<Digest, settingsKeys::kDigestSlots> m_digests{};
};

} // namespace mk
