/*
 * Puts an icon with a menu in the system tray and opens one reusable panel from either. Requests
 * for the main window, from the menu or from the panel's buttons, pass through the model's signal,
 * so the supplied callback is called in one place.
 */
#include "ui/shell/QuickAddTray.h"

#include "platform/AppQuit.h"
#include "ui/components/IconProvider.h"
#include "ui/shell/QuickAddModel.h"
#include "ui/shell/QuickAddPanel.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>

namespace mk {

QuickAddTray::QuickAddTray(QuickAddModel& model, std::function<void()> showMainWindow, QObject* parent)
    : QObject(parent), m_model(model), m_showMainWindow(std::move(showMainWindow))
{
    // A popup closes when the user clicks elsewhere, like a menu-bar panel;
    // the panel itself never closes after an add.
    m_panel = new QuickAddPanel(model);
    m_panel->setWindowFlags(Qt::Popup);
    m_panel->setWindowTitle(QStringLiteral("Marrowick"));

    m_menu = new QMenu;
    m_menu->setObjectName(QStringLiteral("tray_menu"));
    QAction* quickAdd = m_menu->addAction(QCoreApplication::translate("QuickAdd", "Quick Add\u2026"));
    quickAdd->setObjectName(QStringLiteral("tray_quickAdd"));
    connect(quickAdd, &QAction::triggered, this, &QuickAddTray::openPanel);
    QAction* open = m_menu->addAction(QCoreApplication::translate("QuickAdd", "Open Marrowick"));
    open->setObjectName(QStringLiteral("tray_open"));
    connect(open, &QAction::triggered, this, [this] { m_model.openMainWindow(); });
    m_menu->addSeparator();
    QAction* quit = m_menu->addAction(QCoreApplication::translate("QuickAdd", "Quit"));
    quit->setObjectName(QStringLiteral("tray_quit"));
    // Queued, so quitting starts from the event loop after the menu has finished handling the
    // click, not inside its signal.
    connect(
        quit, &QAction::triggered, qApp, [] { quitApplication(); }, Qt::QueuedConnection);

    // Calling an empty std::function throws, hence the check.
    connect(&m_model, &QuickAddModel::openMainWindowRequested, this, [this] {
        if (m_showMainWindow)
            m_showMainWindow();
    });

    m_icon = new QSystemTrayIcon(IconProvider::shared().icon(u"checklist", QColor(0x6b, 0x72, 0x80), 22), this);
    m_icon->setToolTip(QStringLiteral("Marrowick"));
    m_icon->setContextMenu(m_menu);
    // Only a plain click opens the panel; the context-menu request is left to the menu set above.
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            openPanel();
    });
}

// Widgets cannot have a plain QObject as parent, and setContextMenu takes no ownership, so both
// are deleted by hand. The icon is a child and goes with this object.
QuickAddTray::~QuickAddTray()
{
    delete m_panel;
    delete m_menu;
}

void QuickAddTray::show()
{
    if (QSystemTrayIcon::isSystemTrayAvailable())
        m_icon->show();
}

void QuickAddTray::openPanel()
{
    // Sized before placing, since the position below is worked out from the panel's size.
    m_panel->adjustSize();
    const QRect iconRect = m_icon->geometry();
    QPoint anchor = iconRect.isValid() ? iconRect.bottomLeft() : QCursor::pos();
    const QScreen* screen = QGuiApplication::screenAt(anchor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        // For an available area ending at x 1919 and y 1039, a 300 by 150 panel and an icon whose
        // top left is (1800, 1050), the panel first moves up to y 900, then the clamps bring it to
        // (1619, 889).
        const QRect area = screen->availableGeometry();
        const QSize size = m_panel->size();
        // Keep the panel on screen: above the icon when the tray is at the
        // bottom, left of it when it sits at the right edge.
        if (anchor.y() + size.height() > area.bottom())
            anchor.setY((iconRect.isValid() ? iconRect.top() : anchor.y()) - size.height());
        // std::clamp needs a lower bound no greater than the upper one. The inner max ensures
        // that, and pins a panel larger than the screen to the left and top edges.
        anchor.setX(std::clamp(anchor.x(), area.left(), std::max(area.left(), area.right() - size.width())));
        anchor.setY(std::clamp(anchor.y(), area.top(), std::max(area.top(), area.bottom() - size.height())));
    }
    m_panel->move(anchor);
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
}

} // namespace mk
