#pragma once

#include "ui/settings/SettingsServices.h"

#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QTabWidget;

namespace mk {

class AboutSettingsTab;
class AccountSettingsTab;
class DiagnosticsSettingsTab;
class GeneralSettingsTab;
class MacAppearanceSettingsTab;
class UpdatesSettingsTab;

// The settings window's content: six tabs painted in the user's theme and
// appearance mode. As its own window it closes itself when the user signs
// out; inside the main window it leaves that window alone.
class MacSettingsView : public QWidget {
    Q_OBJECT
public:
    enum class Host { window, sidebar };
    static constexpr QSize kWindowSize{520, 560};

    explicit MacSettingsView(SettingsServices services, Host host = Host::window, QWidget* parent = nullptr);

    QTabWidget* tabs() const { return m_tabs; }
    // The row that picks the tab, one button per tab in order.
    const QList<QAbstractButton*>& tabButtons() const { return m_tabButtons; }
    GeneralSettingsTab* general() const { return m_general; }
    MacAppearanceSettingsTab* appearance() const { return m_appearance; }
    AccountSettingsTab* account() const { return m_account; }
    UpdatesSettingsTab* updates() const { return m_updates; }
    DiagnosticsSettingsTab* diagnostics() const { return m_diagnostics; }
    AboutSettingsTab* about() const { return m_about; }
    // The window this view closes on a sign-out, once captured.
    QWidget* settingsWindow() const { return m_settingsWindow; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyLook();
    void signedInChanged();

    SettingsServices m_services;
    Host m_host;
    QTabWidget* m_tabs = nullptr;
    QWidget* m_tabRow = nullptr;
    QList<QAbstractButton*> m_tabButtons;
    GeneralSettingsTab* m_general = nullptr;
    MacAppearanceSettingsTab* m_appearance = nullptr;
    AccountSettingsTab* m_account = nullptr;
    UpdatesSettingsTab* m_updates = nullptr;
    DiagnosticsSettingsTab* m_diagnostics = nullptr;
    AboutSettingsTab* m_about = nullptr;
    QPointer<QWidget> m_settingsWindow;
    bool m_signedIn = false;
};

} // namespace mk
