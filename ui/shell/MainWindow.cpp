#include "ui/shell/MainWindow.h"

#include "ui/shell/MacRootView.h"

#include <QShowEvent>

namespace mk {

MainWindow::MainWindow(const ShellServices& services, QWidget* parent)
    : QMainWindow(parent)
    , m_root(new MacRootView(services, this))
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Marrowick"));
    setMinimumSize(kMinimumSize);
    resize(1100, 740);
    setCentralWidget(m_root);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        emit contentShown();
}

} // namespace mk
