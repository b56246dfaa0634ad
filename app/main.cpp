#include "app/MarrowickMacApp.h"
#include "app/ServerConnection.h"
#include "platform/ProcessHardening.h"
#include "platform/QuitSignals.h"
#include "platform/SingleInstance.h"
#include "ui/components/ThemedScrollBarStyle.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // Before anything holds a secret: no core file, no other process
    // reading this one's memory.
    const std::optional<QString> exposed = mk::keepMemoryToThisProcess();
    QApplication app(argc, argv);
    if (exposed)
        qWarning("Marrowick's memory is less protected than it should be: %s", qPrintable(*exposed));
    QApplication::setApplicationName(QStringLiteral("Marrowick"));
    QApplication::setOrganizationName(QStringLiteral("Marrowick"));
    QApplication::setApplicationVersion(QStringLiteral(MARROWICK_VERSION));
    // Matches the installed desktop entry, so the desktop ties the window to
    // it (icon, and the marrowick:// handler that brings a sign-in back).
    QGuiApplication::setDesktopFileName(QStringLiteral("dev.corvane.marrowick"));
    QApplication::setStyle(new mk::ThemedScrollBarStyle);

    const QStringList urls = mk::SingleInstance::urlArguments(QApplication::arguments());
    mk::SingleInstance instance(mk::SingleInstance::defaultSocketPath());
    switch (instance.launch(urls)) {
    case mk::SingleInstance::Launch::handedOff: return 0;
    case mk::SingleInstance::Launch::failed:
        // Another instance holds the data folder but does not answer:
        // starting a second one could corrupt it.
        qCritical("Marrowick is already running but does not respond.");
        return 1;
    case mk::SingleInstance::Launch::running: break;
    }

    // A settings file naming a server moves the data there; without one the
    // app keeps everything on this machine.
    QString serverError;
    auto server = mk::ServerConnection::load(mk::ServerConnection::defaultFile(), &serverError);
    if (!serverError.isEmpty()) {
        qCritical("Marrowick cannot use its server settings: %s", qPrintable(serverError));
        return 1;
    }
    // Logout, shutdown and Ctrl+C quit the way the Quit command does.
    mk::QuitSignals quitSignals;
    mk::MarrowickMacApp marrowick(
        {QStringLiteral(MARROWICK_VERSION), QStringLiteral(MARROWICK_BUILD), {}, {}, std::move(server)});
    QObject::connect(&instance, &mk::SingleInstance::messageReceived, &marrowick, &mk::MarrowickMacApp::openUrls);
    marrowick.start();
    if (!urls.isEmpty())
        marrowick.openUrls(urls);
    const int exitCode = app.exec();
    // The window has gone and will not come back, but the day's copy of the
    // database may still take a few seconds: a launch meanwhile must not
    // hand its URLs to this process. It waits for the lock, which goes only
    // after `marrowick` has closed the database, and runs on its own.
    instance.stopListening();
    return exitCode;
}
