// A launch of the app reduced to its single-instance step, for the tests
// that race real processes: prints "running" or "handed-off" (or "failed")
// and, when running, stays up answering later launches until killed. Each
// message a later launch hands over is printed as "got <n> urls".
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    mk::SingleInstance instance(QString::fromLocal8Bit(argv[1]));
    QStringList urls;
    for (int i = 2; i < argc; ++i)
        urls << QString::fromLocal8Bit(argv[i]);
    const int timeoutMs = qEnvironmentVariableIntValue("MK_PROBE_TIMEOUT_MS") > 0
                              ? qEnvironmentVariableIntValue("MK_PROBE_TIMEOUT_MS")
                              : 5000;
    switch (instance.launch(urls, timeoutMs)) {
    case mk::SingleInstance::Launch::handedOff: std::puts("handed-off"); return 0;
    case mk::SingleInstance::Launch::failed: std::puts("failed"); return 1;
    case mk::SingleInstance::Launch::running: break;
    }
    QObject::connect(&instance, &mk::SingleInstance::messageReceived, [](const QStringList& got) {
        std::printf("got %d urls\n", int(got.size()));
        std::fflush(stdout);
    });
    std::puts("running");
    std::fflush(stdout);
    return app.exec();
}
