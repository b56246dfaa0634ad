#pragma once

#include "models/SettingsKeys.h"
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace mk {

class Clock;
class DiagnosticLog;
class HttpClient;
class Settings;

// Sends a diagnostic report to the identity server: a multipart form with a
// small metadata object and a ZIP holding "diagnostic.json" (the newest 200
// log entries and two store counts). Carries the user's session token as a
// bearer credential and never an account id, e-mail or install id.
// Used on the main thread.
class DiagnosticUploader {
public:
    struct StoreCounts {
        qint64 taskCount = 0;
        qint64 sharedProjectCount = 0;
    };
    // The account session's current session token (its "cas"); nothing when
    // signed out. Start-up attaches it once the session exists.
    using SessionTokenSource = std::function<std::optional<QString>()>;
    // The document store's counts; start-up attaches it with the store.
    using StoreCountsSource = std::function<StoreCounts()>;

    static constexpr qsizetype kMaxArchiveBytes = 5'242'880;
    static constexpr qsizetype kMaxMetadataBytes = 16'384;
    static constexpr double kAutoThrottleSeconds = 3600;
    static inline const SettingKey<bool>& kEnabledKey = settingsKeys::diagnosticsEnabled;
    static inline const SettingKey<QString>& kThrottleKey = settingsKeys::diagnosticThrottle;
    static inline const QString kClientKind = QStringLiteral("marrowick-mac");

    DiagnosticUploader(Settings& settings, DiagnosticLog& log, const Clock& clock);

    // Made on first use over the standard settings, the shared log and the
    // wall clock; start-up calls configure().
    static DiagnosticUploader& shared();

    void configure(HttpClient* http, const QUrl& identityURL);
    void setSessionTokenSource(SessionTokenSource source) { m_session = std::move(source); }
    void setStoreCountsSource(StoreCountsSource source) { m_store = std::move(source); }

    // The server's short reference code. Throws DiagnosticError, or
    // HttpTransportError when the request got no answer.
    QCoro::Task<QString> uploadManual();
    // Sends only when allowed, not sent for this reason within the hour and
    // the server's health check answers; never fails.
    QCoro::Task<> uploadAuto(QString terminateReason);

    static bool isDiagnosticsEnabled(const Settings& settings);

    QString clientVersion() const;
    nlohmann::json buildMetadata(const QString& kind, const std::optional<QString>& terminateReason) const;
    QByteArray buildBlob(const nlohmann::json& metadata) const;
    static QByteArray multipartBody(const QByteArray& boundary, const QByteArray& metadataJSON,
                                    const QByteArray& blobData, const QString& blobFilename);
    // The "error" text of a JSON object body, else its "message" text.
    static std::optional<QString> errorMessage(const QByteArray& body);

private:
    QCoro::Task<std::optional<QString>> upload(QString kind, std::optional<QString> terminateReason);
    QCoro::Task<bool> isReachable();
    QVariantMap throttleMap() const;
    void markSent(const QString& reason);

    Settings& m_settings;
    DiagnosticLog& m_log;
    const Clock& m_clock;
    HttpClient* m_http = nullptr;
    QUrl m_identityURL;
    SessionTokenSource m_session;
    StoreCountsSource m_store;
    bool m_inFlight = false;
};

} // namespace mk
