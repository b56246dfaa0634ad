#pragma once

#include <QObject>
#include <functional>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace mk {

class QuickAddModel;
class QuickAddPanel;

// The tray icon ("checklist") for the whole run: a click opens the quick-add
// panel beside it; its menu holds "Quick Add…", "Open Marrowick" and "Quit".
class QuickAddTray : public QObject {
    Q_OBJECT
public:
    // `showMainWindow` opens the main window and brings the app forward.
    QuickAddTray(QuickAddModel& model, std::function<void()> showMainWindow, QObject* parent = nullptr);
    ~QuickAddTray() override;

    // Shows the icon when the desktop has a tray; the panel works either way.
    void show();

    QSystemTrayIcon* icon() const { return m_icon; }
    QMenu* menu() const { return m_menu; }
    QuickAddPanel* panel() const { return m_panel; }

    // Shows the panel near the tray icon (or the pointer) and activates it.
    void openPanel();

private:
    QuickAddModel& m_model;
    std::function<void()> m_showMainWindow;
    QSystemTrayIcon* m_icon = nullptr;
    QMenu* m_menu = nullptr;
    QuickAddPanel* m_panel = nullptr;
};

} // namespace mk
