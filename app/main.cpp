#include "app/MarrowickMacApp.h"
#include "platform/SingleInstance.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Marrowick"));
    QApplication::setOrganizationName(QStringLiteral("Marrowick"));
    QApplication::setApplicationVersion(QStringLiteral(MARROWICK_VERSION));
    // Matches the installed desktop entry, so the desktop ties the window to
    // it (icon, and the marrowick:// handler that brings a sign-in back).
    QGuiApplication::setDesktopFileName(QStringLiteral("dev.corvane.marrowick"));

    const QStringList urls = mk::SingleInstance::urlArguments(QApplication::arguments());
    mk::SingleInstance instance(mk::SingleInstance::defaultSocketPath());
    if (instance.handOff(urls))
        return 0;
    instance.listen();

    mk::MarrowickMacApp marrowick({QStringLiteral(MARROWICK_VERSION), QStringLiteral(MARROWICK_BUILD), {}, {}});
    QObject::connect(&instance, &mk::SingleInstance::messageReceived, &marrowick, &mk::MarrowickMacApp::openUrls);
    marrowick.start();
    if (!urls.isEmpty())
        marrowick.openUrls(urls);
    return app.exec();
}
