#pragma once

#include <QString>
#include <QVariant>

namespace mk {

// The app's version and build as the package states them; an entry that is
// missing or not text takes "0.0.0" and "0".
struct BundleVersion {
    QString version;
    QString build;

    static BundleVersion from(const QVariant& version, const QVariant& build);
    friend bool operator==(const BundleVersion&, const BundleVersion&) = default;
};

// "major.minor.patch" of a system version text: missing parts are 0 ("12"
// gives "12.0.0", "14.5" gives "14.5.0"); text without a leading number
// gives "0.0.0".
QString osVersionText(const QString& productVersion);

// The process-wide start-up work, one call per step, so the order can be
// checked with a recording double.
class StartupSteps {
public:
    virtual ~StartupSteps() = default;

    virtual void createUpdater() = 0;
    virtual void installCrashCapture() = 0;
    virtual void bootstrapLog(const BundleVersion& version) = 0;
    virtual void configureErrorTelemetry(const QString& appVersion, const QString& osVersion) = 0;
    virtual void startErrorTelemetry() = 0;
    // Fire and forget; the probe keeps its own answer.
    virtual void startRegionProbe() = 0;
    virtual void logLaunch(const QString& message) = 0;
    virtual void setupAnalytics() = 0;
    virtual void emitLaunchSpine() = 0;
    // Work of the updater that tracks events: it needs analytics set up.
    virtual void afterAnalyticsReady() = 0;
    virtual bool hasHostedDatabaseConfiguration() const = 0;
    virtual void configureHostedDatabase() = 0;
};

inline const QString kLaunchLogMessage = QStringLiteral("MarrowickMacApp init — Developer-ID macOS build");

// Runs the steps in the app's start-up order. No step stops the sequence.
void runStartupSequence(StartupSteps& steps, const BundleVersion& version, const QString& osVersion);

} // namespace mk
