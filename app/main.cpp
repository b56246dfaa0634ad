#include "ui/shell/MarrowickMacApp.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Marrowick"));
    QApplication::setOrganizationName(QStringLiteral("Marrowick"));
    QApplication::setApplicationVersion(QStringLiteral(MARROWICK_VERSION));

    mk::MarrowickMacApp marrowick({QStringLiteral(MARROWICK_VERSION), QStringLiteral(MARROWICK_BUILD), {}, {}});
    marrowick.start();
    return app.exec();
}
