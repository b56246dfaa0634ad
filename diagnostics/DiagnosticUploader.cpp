/*
 * Builds a diagnostic report from the log's newest entries and the store's counts, zips it and
 * posts it with the session token. Manual and automatic uploads share one path: the metadata is
 * built first, the blob copies its extra counts, and both go into one multipart body. The manual
 * entry point refuses a second call while it runs and reports failures by exception. The automatic
 * one first passes a setting, a throttle per reason and a health probe, then swallows upload
 * errors. Client, server address and session source must be attached before an upload can succeed.
 */
#include "diagnostics/DiagnosticUploader.h"

#include "diagnostics/AppVersion.h"
#include "diagnostics/DiagnosticError.h"
#include "diagnostics/DiagnosticLog.h"
#include "diagnostics/HttpTransportError.h"
#include "diagnostics/UtcTimeText.h"
#include "diagnostics/ZipWriter.h"
#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/IdentityEndpoint.h"
#include "platform/Settings.h"
#include "platform/Uuid.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>

namespace mk {

namespace {

using nlohmann::json;

std::optional<json> parseObject(const QByteArray& body)
{
    // With exceptions turned off, bad JSON comes back as a discarded value instead of a throw. An
    // empty body, an array or a bare number all end as no value.
    json parsed = json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    return parsed;
}

std::optional<QString> textMember(const json& object, const char* key)
{
    // A missing member and one of another type, null included, both give no value. An empty string
    // still counts as a value, so a caller that needs text has to test for it.
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

QString osVersionText()
{
    return (QSysInfo::prettyProductName() + QStringLiteral(", kernel ") + QSysInfo::kernelVersion()).left(128);
}

// Clears the in-flight flag however the upload ends.
struct InFlightGuard {
    bool& flag;
    explicit InFlightGuard(bool& f) : flag(f) { flag = true; }
    ~InFlightGuard() { flag = false; }
};

} // namespace

DiagnosticUploader::DiagnosticUploader(Settings& settings, DiagnosticLog& log, const Clock& clock)
    : m_settings(settings), m_log(log), m_clock(clock)
{
}

DiagnosticUploader& DiagnosticUploader::shared()
{
    static DiagnosticUploader uploader(Settings::standard(), DiagnosticLog::shared(), Clock::system());
    return uploader;
}

void DiagnosticUploader::configure(HttpClient* http, const QUrl& identityURL)
{
    // Held as a bare pointer and not owned, so the client must outlive its use here.
    m_http = http;
    m_identityURL = identityURL;
}

bool DiagnosticUploader::isDiagnosticsEnabled(const Settings& settings)
{
    return settings.get(kEnabledKey);
}

QString DiagnosticUploader::clientVersion() const
{
    return (AppVersion::version() + QStringLiteral(" (build ") + AppVersion::build() + QLatin1Char(')')).left(64);
}

json DiagnosticUploader::buildMetadata(const QString& kind, const std::optional<QString>& terminateReason) const
{
    // Stays an empty object when no counts source is attached.
    json extra = json::object();
    if (m_store) {
        const StoreCounts counts = m_store();
        extra["task_count"] = counts.taskCount;
        extra["shared_project_count"] = counts.sharedProjectCount;
    }
    json metadata = {
        {"kind", kind.toStdString()},
        {"session_id", nullptr},
        {"client_kind", kClientKind.toStdString()},
        {"client_version", clientVersion().toStdString()},
        {"client_role", nullptr},
        {"os_version", osVersionText().toStdString()},
        {"terminate_reason", terminateReason ? json(terminateReason->toStdString()) : json(nullptr)},
        {"codec", nullptr},
        {"extra", extra},
    };
    // Measures the same compact text that upload() sends. Above 16,384 bytes the counts are
    // dropped, and since buildBlob() reads them from here, the archive loses them too.
    if (metadata.dump().size() > std::size_t(kMaxMetadataBytes))
        metadata["extra"] = json::object();
    return metadata;
}

QByteArray DiagnosticUploader::buildBlob(const json& metadata) const
{
    json logBuffer = json::array();
    for (const DiagnosticLogEntry& entry : m_log.ringSnapshotNewest(DiagnosticLog::kRingCapacity))
        logBuffer.push_back(entry.jsonObject());
    const auto extra = metadata.find("extra");
    json blob = {
        {"schema_version", 1},
        {"captured_at", UtcTimeText::iso8601Millis(m_clock.now()).toStdString()},
        {"log_buffer", std::move(logBuffer)},
        {"state",
         {{"app",
           {{"version", clientVersion().toStdString()},
            {"platform", kClientKind.toStdString()},
            {"session_id", nullptr}}},
          {"extra", extra != metadata.end() && extra->is_object() ? *extra : json::object()}}},
    };
    // Bytes that are not valid UTF-8 become replacement characters; the default handler would
    // throw and lose the whole report over one bad log entry.
    return QByteArray::fromStdString(blob.dump(-1, ' ', false, json::error_handler_t::replace));
}

QByteArray DiagnosticUploader::multipartBody(const QByteArray& boundary, const QByteArray& metadataJSON,
                                             const QByteArray& blobData, const QString& blobFilename)
{
    QByteArray body;
    // The extra 512 bytes leave room for the boundaries and part headers, so appending seldom has
    // to reallocate.
    body.reserve(metadataJSON.size() + blobData.size() + 512);
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"metadata\"\r\n";
    body += "Content-Type: text/plain; charset=utf-8\r\n\r\n";
    body += metadataJSON + "\r\n";
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"blob\"; filename=\"" + blobFilename.toUtf8() + "\"\r\n";
    body += "Content-Type: application/zip\r\n\r\n";
    // The line break before a boundary belongs to the boundary, not to the part, so the archive's
    // bytes arrive unchanged. The closing boundary differs only by its two trailing dashes.
    body += blobData + "\r\n";
    body += "--" + boundary + "--\r\n";
    return body;
}

std::optional<QString> DiagnosticUploader::errorMessage(const QByteArray& body)
{
    const auto object = parseObject(body);
    if (!object)
        return std::nullopt;
    // An "error" that is not text, such as a nested object, falls through to "message".
    if (auto error = textMember(*object, "error"))
        return error;
    return textMember(*object, "message");
}

QCoro::Task<QString> DiagnosticUploader::uploadManual()
{
    // Nothing suspends between this test and the guard setting the flag, so on the main thread two
    // calls cannot both get through.
    if (m_inFlight)
        throw DiagnosticError::alreadyInFlight();
    std::optional<QString> code;
    {
        InFlightGuard guard(m_inFlight);
        code = co_await upload(QStringLiteral("manual"), std::nullopt);
    }
    // A 2xx answer without a usable code still fails here, because the code is what the caller is
    // waiting for.
    if (!code || code->isEmpty())
        throw DiagnosticError::malformedResponse();
    co_return *code;
}

QCoro::Task<> DiagnosticUploader::uploadAuto(QString terminateReason)
{
    // The local checks come first, so a disabled or throttled report causes no network traffic.
    if (!isDiagnosticsEnabled(m_settings))
        co_return;
    const QVariantMap throttle = throttleMap();
    if (const auto it = throttle.constFind(terminateReason); it != throttle.constEnd()) {
        // With a last send at second 1000, a call at 4599 is dropped (3599 < 3600) and one at 4600
        // goes on. Each reason has its own entry, so one reason doesn't hold back another.
        if (m_clock.now().toSeconds() - it->toDouble() < kAutoThrottleSeconds)
            co_return;
    }
    if (!co_await isReachable())
        co_return;
    try {
        co_await upload(QStringLiteral("auto"), terminateReason);
        // Reached only when upload() did not throw, so a failed attempt leaves the reason free to
        // be tried at its next occurrence. A missing short code doesn't matter here.
        markSent(terminateReason);
    } catch (...) {
        // An automatic report is best effort: nothing is shown or retried.
    }
}

// The arguments are taken by value because the coroutine outlives the call expression; references
// could dangle after the first suspension.
QCoro::Task<std::optional<QString>> DiagnosticUploader::upload(QString kind, std::optional<QString> terminateReason)
{
    if (!m_session)
        throw DiagnosticError::notSignedIn();
    const std::optional<QString> token = m_session();
    if (!token || token->isEmpty())
        throw DiagnosticError::notSignedIn();

    const json metadata = buildMetadata(kind, terminateReason);
    const QByteArray blob = buildBlob(metadata);
    const QByteArray archive = ZipWriter::zip(QStringLiteral("diagnostic.json"), blob, m_clock.now());
    // The limit of 5 × 1024 × 1024 bytes applies to the finished archive, not to the JSON inside
    // it, and is enforced before anything is sent.
    if (archive.size() > kMaxArchiveBytes)
        throw DiagnosticError::server(QStringLiteral("Diagnostic bundle exceeded 5 MB."));

    const QUrl url = identityEndpoint(m_identityURL, QStringLiteral("/diagnostics"));
    if (!m_http || !url.isValid())
        throw DiagnosticError::unavailable();

    // A fresh random boundary for each request makes it practically impossible for the same bytes
    // to occur inside the archive, where they would end the part early.
    const QByteArray boundary = "Boundary-" + Uuid::randomString().toLatin1();
    const QString filename = QStringLiteral("marrowick-mac-") + QString::number(qint64(m_clock.now().toSeconds())) +
                             QStringLiteral(".zip");
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.timeoutMs = 30'000;
    request.headers = {{"Authorization", "Bearer " + token->toUtf8()},
                       {"Content-Type", "multipart/form-data; boundary=" + boundary}};
    request.body = multipartBody(boundary, QByteArray::fromStdString(metadata.dump()), archive, filename);

    const HttpResponse response = co_await m_http->send(std::move(request));
    // A transport error means there is no usable status, so it is sorted out before the status
    // code is read.
    if (response.error)
        throw HttpTransportError(*response.error);
    if (response.statusCode < 200 || response.statusCode > 299) {
        // The server's own text is preferred. A 413 with a body that isn't a JSON object gives
        // "Diagnostic upload returned HTTP 413."
        throw DiagnosticError::server(
            errorMessage(response.body)
                .value_or(QStringLiteral("Diagnostic upload returned HTTP %1.").arg(response.statusCode)));
    }
    // A missing code is not an error at this level; uploadManual() turns it into one.
    const auto object = parseObject(response.body);
    co_return object ? textMember(*object, "short_code") : std::nullopt;
}

QCoro::Task<bool> DiagnosticUploader::isReachable()
{
    const QUrl url = identityEndpoint(m_identityURL, QStringLiteral("/health"));
    if (!m_http || !url.isValid())
        co_return false;
    HttpRequest request;
    request.method = "HEAD";
    request.url = url;
    request.timeoutMs = 3'000;
    const HttpResponse response = co_await m_http->send(std::move(request));
    // A client error such as 404 still proves that the server answers, so it counts as reachable;
    // a 503 does not.
    co_return !response.error && response.statusCode >= 200 && response.statusCode <= 499;
}

QVariantMap DiagnosticUploader::throttleMap() const
{
    // The store keeps no nested maps, so the map lives as a JSON object text.
    const QJsonDocument doc = QJsonDocument::fromJson(m_settings.get(kThrottleKey).toUtf8());
    if (!doc.isObject())
        return {};
    QVariantMap out;
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // One value that isn't a number discards the whole map, so every reason counts as unsent.
        // Text that is empty or not a JSON object ends the same way.
        if (!it->isDouble())
            return {};
        out.insert(it.key(), it->toDouble());
    }
    return out;
}

void DiagnosticUploader::markSent(const QString& reason)
{
    // Read again instead of reusing the map from uploadAuto(), since another report may have
    // stored its own reason while that one was suspended.
    QVariantMap map = throttleMap();
    map.insert(reason, m_clock.now().toSeconds());
    m_settings.set(kThrottleKey,
                   QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact)));
}

} // namespace mk
