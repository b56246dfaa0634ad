#include "ui/shell/MainWindow.h"

#include "ui/components/AccessibleRole.h"
#include "ui/components/AfterShow.h"
#include "ui/components/AlertPresenter.h"
#include "ui/components/DeferredCompletion.h"
#include "ui/components/PermissionAlertPresenter.h"
#include "ui/components/StorageAlertPresenter.h"
#include "ui/components/WindowSizer.h"
#include "ui/shell/MacRootView.h"
#include "ui/tasks/TaskEditSheetPresenter.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QShowEvent>

namespace mk {

MainWindow::MainWindow(const ShellServices& services, QWidget* parent)
    : QMainWindow(parent),
      m_ownAlerts(std::make_unique<WidgetAlertPresenter>()),
      m_completion(new DeferredCompletion(services.scheduler, this)),
      m_root(new MacRootView(withWindowServices(services), this))
{
    installAccessibleRoles();
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Marrowick"));
    setMinimumSize(kMinimumSize);
    resize(1100, 740);
    setCentralWidget(m_root);
    // A task the user ticked is done, though its row still fades: quitting
    // (the Quit command, the last window closed, a signal from the session)
    // must not lose it.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, m_completion,
            &DeferredCompletion::completeAllNow);
}

MainWindow::~MainWindow()
{
    // The same for a window that closes while the app runs on (the tray),
    // or that the app takes down without quitting its event loop.
    m_completion->completeAllNow();
}

ShellServices MainWindow::withWindowServices(ShellServices services)
{
    if (services.firestore) {
        // Refusals alert whichever screen is on, so they are the window's.
        AlertPresenter& alerts = services.alerts ? *services.alerts : *m_ownAlerts;
        m_permissionAlerts = new PermissionAlertPresenter(*services.firestore, alerts, this, this);
        new StorageAlertPresenter(*services.firestore, alerts, this, this);
    }
    TaskRowServices& rows = services.rows;
    rows.store = services.firestore;
    rows.settings = services.settings;
    rows.completion = m_completion;
    if (!rows.sheets)
        rows.sheets = services.sheets;
    if (!rows.scheduler)
        rows.scheduler = services.scheduler;
    // A click on a task in any list opens the editor over this window.
    if (services.firestore && !rows.editor) {
        m_editor = new TaskEditSheetPresenter(rows, this, services.confirmations, this);
        rows.editor = m_editor;
    }
    return services;
}

bool MainWindow::event(QEvent* event)
{
    const bool handled = QMainWindow::event(event);
    // Every change of a size hint inside reaches the window as a layout
    // request, so the minimum follows the screen on show.
    if (event->type() == QEvent::LayoutRequest)
        fitMinimumToContent();
    return handled;
}

void MainWindow::fitMinimumToContent()
{
    // An explicit minimum overrides the one the layout would give, so the
    // content's own needs are added here.
    if (minimumSize() != m_applied)
        m_floor = minimumSize();
    // The layout's minimum holds the menu bar as well as the content.
    m_applied = m_floor.expandedTo(layout() ? layout()->totalMinimumSize() : m_root->minimumSizeHint());
    // Never more than the screen holds: at a large scale the content's
    // minimum may pass it, and the window must stay whole on the screen.
    m_applied = m_applied.boundedTo(
        fittedContentSize(screenArea(), expectedFrameMargins(this), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)));
    if (minimumSize() != m_applied)
        setMinimumSize(m_applied);
}

QRect MainWindow::screenArea() const
{
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(QPoint(0, 0), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

void MainWindow::showEvent(QShowEvent* event)
{
    // Before it maps: the size it was built with may not fit a scaled screen.
    if (!event->spontaneous())
        fitWindowToScreen(this);
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        runAfterShow(this, [this] { emit contentShown(); });
}

} // namespace mk
