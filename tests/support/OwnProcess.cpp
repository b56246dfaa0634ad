#include "support/OwnProcess.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace mk::test {

namespace {

// Set in the child, so it runs the test rather than start another.
constexpr char kAloneVariable[] = "MK_TEST_IN_A_PROCESS_OF_ITS_OWN";

// The one test that may run here: the process runs nothing else.
std::string g_alone;

} // namespace

bool runsInAProcessOfItsOwn()
{
    const ::testing::UnitTest* unit = ::testing::UnitTest::GetInstance();
    const ::testing::TestInfo* test = unit->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    if (qEnvironmentVariableIsSet(kAloneVariable) || name == g_alone)
        return true;
    if (g_alone.empty() && unit->test_to_run_count() == 1) {
        g_alone = name;
        return true;
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kAloneVariable), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    // What the child says is this test's output.
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + QString::fromStdString(name),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    EXPECT_TRUE(child.waitForStarted(-1))
        << "the test's own process did not start: " << child.errorString().toStdString();
    // However long the test takes there: the run's own time-out bounds it.
    child.waitForFinished(-1);
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << name << " crashed in its own process";
    EXPECT_EQ(child.exitCode(), 0) << name << " failed in its own process (its output is above)";
    return false;
}

} // namespace mk::test
