// The test keyring as a program of its own, on the session bus it is given
// (DBUS_SESSION_BUS_ADDRESS): secret_service_standin [--answer-delay-ms=N]
// [--prompt-ms=N] [--locked] [--dismiss-prompts] [--hang]. It prints "ready" once it owns its name, and
// runs until it is stopped.
#include "testkit/secrets/SecretServiceStandIn.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    mk::testkit::SecretServiceStandIn::Options options;
    for (const QString& arg : QCoreApplication::arguments().mid(1)) {
        if (arg.startsWith(QLatin1String("--answer-delay-ms=")))
            options.answerDelayMs = arg.section(QLatin1Char('='), 1).toInt();
        else if (arg.startsWith(QLatin1String("--prompt-ms=")))
            options.promptMs = arg.section(QLatin1Char('='), 1).toInt();
        else if (arg == QLatin1String("--locked"))
            options.locked = true;
        else if (arg == QLatin1String("--dismiss-prompts"))
            options.dismissPrompts = true;
        else if (arg == QLatin1String("--hang"))
            options.hang = true;
        else {
            std::fprintf(stderr, "unknown argument %s\n", qPrintable(arg));
            return 2;
        }
    }
    mk::testkit::SecretServiceStandIn keyring(QDBusConnection::sessionBus(), options);
    QString why;
    if (!keyring.start(&why)) {
        std::fprintf(stderr, "secret service stand-in: %s\n", qPrintable(why));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
