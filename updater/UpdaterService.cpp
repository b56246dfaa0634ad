/*
 * Fetches the update feed on a timer or on request, picks the newest release whose signature
 * verifies, and has the desktop open its page. Both kinds of check meet in startCheck(), whose
 * reply runs finishCheck() and then reports through signals; m_checking allows one request at a
 * time. The chosen release is kept in m_available, which outcome() and installUpdate() read.
 * Without a valid config and an HTTP client no check is scheduled. Separately,
 * trackPostInstallIfNeeded() compares the running version with the last one stored.
 */
#include "updater/UpdaterService.h"

#include "diagnostics/Analytics.h"
#include "diagnostics/DiagnosticLog.h"
#include "platform/Desktop.h"
#include "platform/Ed25519.h"
#include "platform/HttpClient.h"
#include "platform/Settings.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QVersionNumber>
#include <utility>

namespace mk {

namespace {

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // QHostAddress parses only literal addresses; any other host name gives a null address and is
    // refused.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// https everywhere; plain http only for a feed on this machine.
bool isAllowedFeedUrl(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    return url.scheme() == u"https" || (url.scheme() == u"http" && isLoopbackHost(url.host()));
}

std::optional<QByteArray> decodedKey(const QString& text)
{
    // Decoding stops at the first bad character instead of skipping it, so a damaged key is
    // refused rather than shortened.
    const auto decoded = QByteArray::fromBase64Encoding(text.trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != Ed25519::kPublicKeySize)
        return std::nullopt;
    return decoded.decoded;
}

void logUpdater(DiagnosticLog::Level level, const QString& message)
{
    DiagnosticLog::shared().add(level, QStringLiteral("Updater"), message);
}

} // namespace

UpdaterService::UpdaterService() : QObject(nullptr) {}

UpdaterService::UpdaterService(UpdaterConfig config, Services services, QObject* parent)
    : QObject(parent), m_config(std::move(config)), m_services(std::move(services))
{
    m_settings = m_services.settings ? m_services.settings : &Settings::standard();
    if (!m_services.track)
        m_services.track = [](const QString& e, const QVariantMap& p) { Analytics::track(e, p); };
    // The timer first fires a full interval after this, so construction itself sends no request.
    // decodedKey() holds a value here because hasValidUpdaterConfig() has already decoded the same
    // key.
    if (hasValidUpdaterConfig(m_config) && m_services.http) {
        m_configured = true;
        m_publicKey = *decodedKey(m_config.publicKey);
        m_schedule.setInterval(kScheduledCheckMs);
        connect(&m_schedule, &QTimer::timeout, this, &UpdaterService::checkInBackground);
        m_schedule.start();
        setCanCheck(true);
    }
}

UpdaterService& UpdaterService::inertDefault()
{
    // Never deleted, so the reference stays valid until the process ends.
    static UpdaterService* inert = new UpdaterService();
    return *inert;
}

bool UpdaterService::hasValidUpdaterConfig(const UpdaterConfig& config)
{
    const QString feed = config.feedUrl.trimmed();
    const QString key = config.publicKey.trimmed();
    if (feed.isEmpty() || key.isEmpty() || key.startsWith(QStringLiteral("REPLACE_")))
        return false;
    // Beyond the placeholder rule: a feed the app may not fetch, or a key
    // that is no Ed25519 key, would never verify anything.
    return isAllowedFeedUrl(QUrl(feed, QUrl::StrictMode)) && decodedKey(key).has_value();
}

// Names only the extra channels; finishCheck() lets items of the default channel through whatever
// this returns.
QSet<QString> UpdaterService::allowedChannels() const
{
    if (m_settings && m_settings->get(kBetaEnabledKey))
        return {QStringLiteral("beta")};
    return {};
}

void UpdaterService::setCanCheck(bool canCheck)
{
    // Setting the current value again sends no signal.
    if (m_canCheck == canCheck)
        return;
    m_canCheck = canCheck;
    emit canCheckForUpdatesChanged(canCheck);
}

void UpdaterService::setStatusMessage(const QString& message)
{
    if (m_statusMessage == message)
        return;
    m_statusMessage = message;
    emit statusMessageChanged();
}

void UpdaterService::checkForUpdates()
{
    if (!m_configured)
        return;
    // Set before startCheck(), which returns at once when a check is running: a request made
    // during a background check is then answered by that check's reply.
    m_userAsked = true;
    startCheck();
}

void UpdaterService::checkInBackground()
{
    if (!m_configured)
        return;
    startCheck();
}

void UpdaterService::startCheck()
{
    if (m_checking)
        return;
    m_checking = true;
    setCanCheck(false);
    HttpRequest request;
    request.url = QUrl(m_config.feedUrl.trimmed(), QUrl::StrictMode);
    request.timeoutMs = 30'000;
    m_services.http->send(request, this, [this](const HttpResponse& response) {
        const QString failed = QCoreApplication::translate("Updater", "Update check failed: ");
        std::optional<QString> failure;
        if (response.isError()) {
            failure = failed + response.error->message;
            setStatusMessage(*failure);
        } else if (response.statusCode < 200 || response.statusCode > 299) {
            failure = failed +
                      QCoreApplication::translate("Updater", "the update server answered %1").arg(response.statusCode);
            setStatusMessage(*failure);
        } else if (!finishCheck(response.body)) {
            // Not a status sentence (the feed is the updater's own
            // business), but a user who asked must not read "up to date".
            failure = failed + QCoreApplication::translate("Updater", "the update feed could not be read");
        }
        // State is reset before these signals, so a slot may start the next check at once, and a
        // request it makes is not lost to this reply's m_userAsked.
        m_checking = false;
        setCanCheck(true);
        const bool userAsked = std::exchange(m_userAsked, false);
        emit checkFinished();
        if (userAsked)
            emit userCheckFinished(outcome(failure));
    });
}

// A failure wins over m_available, which may still hold the find of an earlier check, since failed
// checks leave it untouched.
UpdateCheckOutcome UpdaterService::outcome(const std::optional<QString>& failure) const
{
    UpdateCheckOutcome out;
    out.currentVersion = m_config.appVersion;
    if (failure) {
        out.kind = UpdateCheckOutcome::Kind::failed;
        out.failure = *failure;
    } else if (m_available) {
        out.kind = UpdateCheckOutcome::Kind::available;
        out.update = m_available;
        out.releaseNotes = releaseNotesUrl(*m_available);
    } else {
        out.kind = UpdateCheckOutcome::Kind::upToDate;
    }
    return out;
}

QUrl UpdaterService::releaseNotesUrl(const AppcastItem& item) const
{
    // The notes link is not signed; it may only point to the verified
    // release page's own https host, else the release page stands in.
    const QUrl& notes = item.releaseNotes;
    // An empty link is not valid, so an item without notes also falls back to the release page.
    if (notes.isValid() && notes.scheme() == u"https" &&
        notes.host().compare(item.link.host(), Qt::CaseInsensitive) == 0)
        return notes;
    return item.link;
}

bool UpdaterService::finishCheck(const QByteArray& body)
{
    // A feed we cannot read or an entry whose signature fails is the
    // updater's own business: logged, never offered, never shown as a
    // failure sentence.
    const std::optional<QList<AppcastItem>> items = Appcast::parse(body);
    if (!items) {
        logUpdater(DiagnosticLog::Level::Warn, QStringLiteral("update feed is not well-formed; ignored"));
        return false;
    }
    const QSet<QString> channels = allowedChannels();
    const QVersionNumber running = QVersionNumber::fromString(m_config.appVersion);
    std::optional<AppcastItem> best;
    // Starting from the running version means only newer releases win. Running 1.4 with 1.4, 1.9
    // and 1.10 in the feed, 1.4 ties and is passed over, 1.9 is taken, and 1.10 replaces it, since
    // segments compare as numbers.
    QVersionNumber bestVersion = running;
    for (const AppcastItem& item : *items) {
        // Checked before the signature, so items of channels the user has not joined are dropped
        // without a warning.
        if (!item.channel.isEmpty() && !channels.contains(item.channel))
            continue;
        if (!Appcast::verify(item, m_publicKey) || item.link.scheme() != u"https") {
            logUpdater(DiagnosticLog::Level::Warn,
                       QStringLiteral("update feed entry failed verification; ignored version=") + item.version);
            continue;
        }
        const QVersionNumber version = QVersionNumber::fromString(item.version);
        if (QVersionNumber::compare(version, bestVersion) > 0) {
            best = item;
            bestVersion = version;
        }
    }
    // best is empty when nothing newer verified, which withdraws an earlier offer; the signal is
    // sent only on a real change.
    if (best != m_available) {
        m_available = best;
        emit availableUpdateChanged();
    }
    return true;
}

bool UpdaterService::installUpdate()
{
    if (!m_available || !m_services.desktop)
        return false;
    // Only the page of a release whose signature was checked is opened;
    // what the user downloads there is theirs to install.
    return m_services.desktop->openUrl(m_available->link);
}

void UpdaterService::trackPostInstallIfNeeded()
{
    const QString current = m_config.appVersion;
    if (current.isEmpty() || !m_settings)
        return;
    const QString stored = m_settings->get(kLastKnownVersionKey);
    // Any difference counts as a change, a downgrade included.
    if (stored == current)
        return;
    // With nothing stored yet, no events are sent and the version is only recorded. With 1.4
    // stored and 1.5 running, both events go out.
    if (!stored.isEmpty()) {
        m_services.track(QStringLiteral("update_installed"),
                         {{QStringLiteral("from_version"), stored}, {QStringLiteral("to_version"), current}});
        m_services.track(QStringLiteral("app_updated"), {{QStringLiteral("prior_version"), stored},
                                                         {QStringLiteral("new_version"), current},
                                                         {QStringLiteral("install_channel"), kInstallChannel}});
    }
    // Written only after the events, so a crash in between reports again
    // rather than never.
    m_settings->set(kLastKnownVersionKey, current);
}

} // namespace mk
