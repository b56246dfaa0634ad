/*
 * Sends one POST to an endpoint derived from the identity URL and turns the answer into a
 * MirrorResponse. mintCustomToken builds the request, waits for the transport, then passes status
 * and body to decode, which uses no member and so depends on its two arguments alone. A transport
 * failure surfaces as TransportError, while a bad URL or an unusable answer surfaces as
 * MirrorError. sentenceFor then maps a MirrorError to user text by kind and status.
 */
#include "session/FirebaseMirrorClient.h"

#include "platform/HttpClient.h"
#include "platform/IdentityEndpoint.h"

#include <QStringDecoder>
#include <nlohmann/json.hpp>

namespace mk {

namespace {

using nlohmann::json;

// A member that is absent or null reads as none; one of another type makes
// the whole body unreadable.
std::optional<QString> optionalString(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw FirebaseMirrorClient::MirrorError::decodingFailed();
    return QString::fromStdString(it->get<std::string>());
}

// Decoding is all or nothing: one malformed sequence gives an empty string instead of text with
// replacement characters.
QString utf8OrEmpty(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    // decode() returns a lazy object, and the assignment to QString runs the conversion, so
    // hasError() has an answer only after this line.
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

} // namespace

FirebaseMirrorClient::MirrorError::MirrorError(Kind kind, int status, QString text)
    : m_kind(kind), m_status(status), m_text(std::move(text))
{
    // what() hands out a raw pointer, so the bytes must live in the exception itself. They are
    // built last because description() reads the three members set above.
    m_what = description().toUtf8();
}

QString FirebaseMirrorClient::MirrorError::description() const
{
    switch (m_kind) {
    case Kind::http:
        return QStringLiteral("Firebase mirror request failed (HTTP ") + QString::number(m_status) +
               QStringLiteral("). ") + m_text;
    case Kind::unknown: return m_text;
    case Kind::invalidURL: return QStringLiteral("Firebase mirror endpoint URL is malformed.");
    case Kind::decodingFailed: return QStringLiteral("Firebase mirror response was not decodable.");
    case Kind::missingCustomToken: return QStringLiteral("Firebase mirror response did not include a custom token.");
    }
    return {};
}

QString FirebaseMirrorClient::sentenceFor(const MirrorError& error)
{
    if (error.kind() == MirrorError::Kind::http && (error.status() == 401 || error.status() == 403))
        return QStringLiteral("Your sign-in could not be confirmed. Please sign in again.");
    if (error.kind() == MirrorError::Kind::http && error.status() >= 500)
        return QStringLiteral("Your tasks can't be opened right now because the sign-in service is unavailable. "
                              "Please try again in a few minutes.");
    // The remaining cases share this sentence: a 404, an unreadable body, a missing token or a
    // malformed URL.
    return QStringLiteral("Signing in didn't finish because the sign-in service gave an answer Marrowick doesn't "
                          "understand. Please try again later.");
}

FirebaseMirrorClient::FirebaseMirrorClient(QUrl identityURL, QString appSlug, QString clientVersion, QString libVersion,
                                           HttpClient& urlSession)
    : m_identityURL(std::move(identityURL)),
      m_appSlug(std::move(appSlug)),
      m_clientVersion(std::move(clientVersion)),
      m_libVersion(std::move(libVersion)),
      m_http(urlSession)
{
}

std::optional<QUrl> FirebaseMirrorClient::endpoint() const
{
    // QUrl accepts relative text such as "example.com/x" as valid, with no scheme and no host, so
    // both are tested separately.
    if (!m_identityURL.isValid() || m_identityURL.scheme().isEmpty() || m_identityURL.host().isEmpty())
        return std::nullopt;
    const QUrl url = identityEndpoint(m_identityURL, kPathPrefix + m_appSlug);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QCoro::Task<FirebaseMirrorClient::MirrorResponse> FirebaseMirrorClient::mintCustomToken(QString cas) const
{
    const std::optional<QUrl> url = endpoint();
    if (!url)
        throw MirrorError::invalidURL();
    HttpRequest request;
    request.method = "POST";
    request.url = *url;
    request.headers = {
        {"content-type", "application/json"},
        {"authorization", "Bearer " + cas.toUtf8()},
        {"x-corvane-client-version", m_clientVersion.toUtf8()},
        {"x-corvane-lib-version", m_libVersion.toUtf8()},
    };
    request.body = QByteArrayLiteral("{}");
    request.timeoutMs = kTimeoutMs;
    QCoro::Task<HttpResponse> sending = m_http.send(std::move(request));
    const HttpResponse response = co_await std::move(sending);
    // Tested before the status, so a failed transport never reaches decode and keeps its own
    // exception type.
    if (response.error)
        throw TransportError(*response.error);
    co_return decode(response.statusCode, response.body);
}

FirebaseMirrorClient::MirrorResponse FirebaseMirrorClient::decode(int status, const QByteArray& body)
{
    if (status <= 0)
        throw MirrorError::unknown(QStringLiteral("Non-HTTP response."));
    // A redirect such as 302 counts as a refusal here. A 204 with no body passes this test and
    // then fails as decodingFailed, because empty input is not JSON.
    if (status < 200 || status > 299)
        throw MirrorError::http(status, utf8OrEmpty(body));
    // The final false turns off the parser's exceptions; bad input comes back as a discarded
    // value, so callers see MirrorError and not a library type.
    const json payload = json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (payload.is_discarded() || !payload.is_object())
        throw MirrorError::decodingFailed();
    // Only the type of "ok" is checked; its value does not affect the result.
    if (const auto ok = payload.find("ok"); ok != payload.end() && !ok->is_null() && !ok->is_boolean())
        throw MirrorError::decodingFailed();
    // All five members are read before the token is tested, so a wrong type in one of them, say a
    // number in "ca_id", reports decodingFailed even when the token is missing too.
    const auto customToken = optionalString(payload, "custom_token");
    const auto expiresAt = optionalString(payload, "expires_at");
    const auto projectId = optionalString(payload, "project_id");
    const auto caId = optionalString(payload, "ca_id");
    const auto legacyUid = optionalString(payload, "legacy_uid");
    if (!customToken || customToken->isEmpty())
        throw MirrorError::missingCustomToken();
    return {*customToken, expiresAt, projectId.value_or(QStringLiteral("marrowick")), caId.value_or(QString()),
            legacyUid};
}

} // namespace mk
