#include "ui/shell/MainWindow.h"

#include <QApplication>
#include <csignal>

int main(int argc, char* argv[])
{
    // A peer that closes its socket mid-write must not kill the process.
    std::signal(SIGPIPE, SIG_IGN);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Marrowick"));
    QApplication::setOrganizationName(QStringLiteral("Marrowick"));
    QApplication::setApplicationVersion(QStringLiteral(MARROWICK_VERSION));
    QApplication::setQuitOnLastWindowClosed(true);

    mk::MainWindow window;
    window.show();
    return app.exec();
}
