#include <QApplication>
#include <gtest/gtest.h>

#include <csignal>

// Every test program runs with a real QApplication on the offscreen platform,
// so widgets, timers and the event loop behave as in the app.
int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("MarrowickTests"));
    return RUN_ALL_TESTS();
}
