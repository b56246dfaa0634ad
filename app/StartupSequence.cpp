/*
 * Turns loosely typed version data into texts that are always filled in or defaulted, and runs the
 * start-up steps in one fixed order through the StartupSteps interface.
 */
#include "app/StartupSequence.h"

#include <QRegularExpression>

namespace mk {

BundleVersion BundleVersion::from(const QVariant& version, const QVariant& build)
{
    const auto text = [](const QVariant& v, const QString& fallback) {
        // The type is checked because toString() would also turn a number such as 42 into text;
        // here that takes the fallback.
        return v.typeId() == QMetaType::QString ? v.toString() : fallback;
    };
    return {text(version, QStringLiteral("0.0.0")), text(build, QStringLiteral("0"))};
}

QString osVersionText(const QString& productVersion)
{
    static const QRegularExpression numbers(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const QRegularExpressionMatch m = numbers.match(productVersion.trimmed());
    if (!m.hasMatch())
        return QStringLiteral("0.0.0");
    QStringList parts;
    // Going through a number drops leading zeros, so "10.04" gives "10.4.0". A part too large for
    // 64 bits becomes 0.
    for (int i = 1; i <= 3; ++i)
        parts << QString::number(m.captured(i).isEmpty() ? 0 : m.captured(i).toULongLong());
    return parts.join(QLatin1Char('.'));
}

void runStartupSequence(StartupSteps& steps, const BundleVersion& version, const QString& osVersion)
{
    // The updater comes first, so its own start-up meets the facilities below
    // before they are set up; whatever it tracks waits for afterAnalyticsReady.
    steps.createUpdater();
    steps.installCrashCapture();
    steps.bootstrapLog(version);
    // Telemetry gets its versions before it starts on the next line.
    steps.configureErrorTelemetry(version.version, osVersion);
    steps.startErrorTelemetry();
    steps.startRegionProbe();
    steps.logLaunch(kLaunchLogMessage);
    steps.setupAnalytics();
    steps.emitLaunchSpine();
    steps.afterAnalyticsReady();
    if (steps.hasHostedDatabaseConfiguration())
        steps.configureHostedDatabase();
}

} // namespace mk
