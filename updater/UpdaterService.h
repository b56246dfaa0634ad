#pragma once

#include "models/SettingsKeys.h"
#include "updater/Appcast.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace mk {

class Desktop;
class HttpClient;
class Settings;

// Where updates come from; set at build time. Empty or placeholder values
// leave the updater inert.
struct UpdaterConfig {
    // An https URL (plain http only for a loopback host, for local feeds).
    QString feedUrl;
    // The release key: base64 of the raw 32-byte Ed25519 public key.
    QString publicKey;
    // The running version, e.g. "1.5".
    QString appVersion;
};

// How a check the user asked for ended, for the dialog that answers them.
struct UpdateCheckOutcome {
    enum class Kind { available, upToDate, failed };
    Kind kind = Kind::failed;
    // The running version.
    QString currentVersion;
    // For `available`: the verified release on offer.
    std::optional<AppcastItem> update;
    // For `available`: the page with the release's notes; the release page
    // itself when the feed names none we may open.
    QUrl releaseNotes;
    // For `failed`: the sentence that says why.
    QString failure;
};

// Checks the signed update feed and offers newer releases. A release is
// offered only when its feed entry carries a valid signature by the built-in
// release key; "installing" opens its download page in the browser. Nothing
// downloaded is ever run. Lives on the GUI thread.
class UpdaterService : public QObject {
    Q_OBJECT
public:
    static inline const SettingKey<bool>& kBetaEnabledKey = settingsKeys::updatesBetaEnabled;
    static inline const SettingKey<QString>& kLastKnownVersionKey = settingsKeys::lastKnownVersion;
    // The word the analytics baseline carries as "install_channel".
    static inline const QString kInstallChannel = QStringLiteral("direct");
    static constexpr int kScheduledCheckMs = 24 * 60 * 60 * 1000;

    using Track = std::function<void(const QString& event, const QVariantMap& properties)>;

    struct Services {
        Settings* settings = nullptr; // Settings::standard() when null
        HttpClient* http = nullptr; // required for a configured updater
        Desktop* desktop = nullptr; // required for installUpdate()
        Track track; // Analytics::track when empty
    };

    // Inert unless `config` is usable and an HTTP client is given; a usable
    // one schedules background checks. Tracks nothing: the app calls
    // trackPostInstallIfNeeded() once analytics is set up.
    UpdaterService(UpdaterConfig config, Services services, QObject* parent = nullptr);

    // The process-wide inert service, for any reader that was handed none;
    // the same object on every call.
    static UpdaterService& inertDefault();

    static bool hasValidUpdaterConfig(const UpdaterConfig& config);
    bool isConfigured() const { return m_configured; }

    bool canCheckForUpdates() const { return m_canCheck; }
    const std::optional<QString>& statusMessage() const { return m_statusMessage; }
    // The newest verified release newer than the running version.
    const std::optional<AppcastItem>& availableUpdate() const { return m_available; }

    // {"beta"} while the beta setting is on, read at each call.
    QSet<QString> allowedChannels() const;

    // A check the user asked for: fetches the feed now and reports the
    // outcome through userCheckFinished(). Nothing when inert; while a
    // background check runs, that check's outcome is reported instead.
    void checkForUpdates();
    // The scheduled check: the same work, but nothing is reported to the
    // user.
    void checkInBackground();
    // Opens the offered release's verified download page; nothing when none.
    bool installUpdate();

    // Once per version change: "update_installed" then "app_updated" when
    // the stored version differs, and then (only then) the new version is
    // stored. Nothing without a running version.
    void trackPostInstallIfNeeded();

signals:
    void canCheckForUpdatesChanged(bool canCheck);
    void statusMessageChanged();
    void availableUpdateChanged();
    // One check ended (with or without an offer or error).
    void checkFinished();
    // A check the user asked for ended; the app shows the outcome.
    void userCheckFinished(const mk::UpdateCheckOutcome& outcome);

private:
    UpdaterService();
    void setCanCheck(bool canCheck);
    void setStatusMessage(const QString& message);
    void startCheck();
    // False when the feed is not readable.
    bool finishCheck(const QByteArray& body);
    UpdateCheckOutcome outcome(const std::optional<QString>& failure) const;
    QUrl releaseNotesUrl(const AppcastItem& item) const;

    UpdaterConfig m_config;
    Services m_services;
    Settings* m_settings = nullptr;
    bool m_configured = false;
    QByteArray m_publicKey;
    bool m_canCheck = false;
    bool m_checking = false;
    bool m_userAsked = false;
    std::optional<QString> m_statusMessage;
    std::optional<AppcastItem> m_available;
    QTimer m_schedule{this};
};

} // namespace mk
