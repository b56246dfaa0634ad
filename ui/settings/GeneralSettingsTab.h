#pragma once

#include "ui/settings/SettingsServices.h"

#include <QWidget>

class QComboBox;
class QDialog;
class QPushButton;
class QToolButton;

namespace mk {

class FormToggle;
class MacNotificationsSection;

// The "General" tab: 24-hour time, smart input, the Today screen's upcoming
// window and the Inbox toast, the smart-input reference, and the
// notifications section at its foot. Smart input and the upcoming window
// also follow the user to other devices through the profile settings.
class GeneralSettingsTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxUpcomingDays = 100;
    static inline const QString kInboxToastTitle = QStringLiteral("Inbox Toast");

    explicit GeneralSettingsTab(SettingsServices services, QWidget* parent = nullptr);

    // "1 day", "2 days", …
    static QString upcomingLabel(int days);

    FormToggle* use24HourToggle() const { return m_use24Hour; }
    FormToggle* smartInputToggle() const { return m_smartInput; }
    FormToggle* inboxToastToggle() const { return m_inboxToast; }
    QComboBox* upcomingPicker() const { return m_upcoming; }
    QPushButton* referenceButton() const { return m_reference; }
    MacNotificationsSection* notifications() const { return m_notifications; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void paintInfoIcon();
    void showReference();
    void showInboxToastInfo();

    SettingsServices m_services;
    FormToggle* m_use24Hour = nullptr;
    FormToggle* m_smartInput = nullptr;
    QComboBox* m_upcoming = nullptr;
    FormToggle* m_inboxToast = nullptr;
    QPushButton* m_reference = nullptr;
    QToolButton* m_info = nullptr;
    MacNotificationsSection* m_notifications = nullptr;
};

} // namespace mk
