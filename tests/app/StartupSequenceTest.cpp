/*
 * Runs the start-up sequence against steps that only write down their calls, then compares the
 * record with the expected order. The hosted database step depends on an answer the recorder
 * gives, so both branches can be tested. The remaining tests cover the version texts handed to
 * those steps, including their fallbacks for missing or odd input.
 */
#include "app/StartupSequence.h"

#include <gtest/gtest.h>

namespace {

using mk::BundleVersion;

// Each step adds its name, with its arguments where it has them, to one list, so a single
// comparison covers order, number of calls and values passed.
class RecordingSteps final : public mk::StartupSteps {
public:
    QStringList calls;
    // The answer to the configuration question below. Asking it is not recorded, so it does not
    // show up in the expected lists.
    bool configured = true;

    void createUpdater() override { calls << "createUpdater"; }
    void installCrashCapture() override { calls << "installCrashCapture"; }
    void bootstrapLog(const BundleVersion& v) override { calls << "bootstrapLog " + v.version + " " + v.build; }
    void configureErrorTelemetry(const QString& app, const QString& os) override
    {
        calls << "configureErrorTelemetry " + app + " " + os;
    }
    void startErrorTelemetry() override { calls << "startErrorTelemetry"; }
    void startRegionProbe() override { calls << "startRegionProbe"; }
    void logLaunch(const QString& m) override { calls << "logLaunch " + m; }
    void setupAnalytics() override { calls << "setupAnalytics"; }
    void emitLaunchSpine() override { calls << "emitLaunchSpine"; }
    void afterAnalyticsReady() override { calls << "afterAnalyticsReady"; }
    bool hasHostedDatabaseConfiguration() const override { return configured; }
    void configureHostedDatabase() override { calls << "configureHostedDatabase"; }
};

// The whole list is compared, so a step that is missing, repeated or moved fails the test.
TEST(StartupSequence, RunsTheStepsInOrderUpdaterFirstAndItsReportAfterAnalytics)
{
    RecordingSteps steps;
    mk::runStartupSequence(steps, {"1.2.3", "45"}, "14.5.0");
    const QStringList expected{
        "createUpdater",
        "installCrashCapture",
        "bootstrapLog 1.2.3 45",
        "configureErrorTelemetry 1.2.3 14.5.0",
        "startErrorTelemetry",
        "startRegionProbe",
        "logLaunch MarrowickMacApp init — Developer-ID macOS build",
        "setupAnalytics",
        "emitLaunchSpine",
        "afterAnalyticsReady",
        "configureHostedDatabase",
    };
    EXPECT_EQ(steps.calls, expected);
}

TEST(StartupSequence, WithoutHostedDatabaseConfigurationLeavesItUnconfigured)
{
    RecordingSteps steps;
    steps.configured = false;
    // Two empty entries become version 0.0.0 and build 0, and the steps receive those texts.
    mk::runStartupSequence(steps, BundleVersion::from({}, {}), "12.0.0");
    EXPECT_FALSE(steps.calls.contains("configureHostedDatabase"));
    EXPECT_TRUE(steps.calls.contains("bootstrapLog 0.0.0 0"));
    EXPECT_TRUE(steps.calls.contains("configureErrorTelemetry 0.0.0 12.0.0"));
}

// Only text is accepted: the number 201 gives 0.0.0, not "201". Each entry falls back by itself,
// so "3.1" with a boolean build keeps its version and gets build 0.
TEST(StartupSequence, BundleVersionFallsBackForMissingOrNonTextEntries)
{
    struct Case {
        QVariant version, build;
        BundleVersion expected;
    };
    const Case cases[] = {
        {QString("2.0.1"), QString("77"), {"2.0.1", "77"}},
        {{}, {}, {"0.0.0", "0"}},
        {QVariant(201), QVariant(7), {"0.0.0", "0"}},
        {QString("3.1"), QVariant(true), {"3.1", "0"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BundleVersion::from(c.version, c.build), c.expected) << c.expected.version.toStdString();
}

// Parts are read as numbers, so "22.04.3" loses its zero and becomes 22.4.3. Missing parts count
// as 0, a fourth is dropped, outer spaces are ignored, and text without numbers gives 0.0.0.
TEST(StartupSequence, OsVersionTextAlwaysHasThreeNumbers)
{
    const std::pair<QString, QString> cases[] = {
        {"14.5", "14.5.0"}, {"12", "12.0.0"},     {"22.04.3", "22.4.3"}, {"14.5.0", "14.5.0"},
        {"", "0.0.0"},      {"unknown", "0.0.0"}, {" 13.1 ", "13.1.0"},  {"11.2.3.4", "11.2.3"},
    };
    for (const auto& [raw, expected] : cases)
        EXPECT_EQ(mk::osVersionText(raw), expected) << raw.toStdString();
}

} // namespace
