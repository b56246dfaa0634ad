/*
 * Checks the query of a sign-in request, yielding either its usable values or a refusal, and
 * builds the URL that leads back to the app. The order in parse() matters: until client and return
 * address match a registration, a refusal has redirect = false and carries no address. From then
 * on it carries the registered address and the state, so that the app can be told.
 */
#include "cloud/identity/AuthorizationRequest.h"

#include <QSet>
#include <QUrl>

namespace mk {

namespace {

constexpr qsizetype maxStateLength = 512;

// Empty text passes and "=" does not; the length is left to the caller.
bool isBase64Url(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '_'))
            return false;
    }
    return true;
}

// A space (0x20) passes, control characters and anything above "~" do not.
bool isVisibleAscii(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

} // namespace

QString AuthorizationRequest::redirect(const QString& redirectUri, const QList<QPair<QString, QString>>& parameters)
{
    QString url = redirectUri;
    QChar separator = redirectUri.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    for (const auto& [name, value] : parameters) {
        url += separator + name + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
        separator = QLatin1Char('&');
    }
    return url;
}

std::variant<AuthorizationRequest, AuthorizationRefusal> AuthorizationRequest::parse(const QUrlQuery& query)
{
    // queryItemValue() returns only the first match, so a repeated name would leave the later
    // value unchecked. Names are compared decoded, which makes "st%61te" a repeat of "state".
    QSet<QString> seen;
    for (const auto& item : query.queryItems(QUrl::FullyDecoded)) {
        if (seen.contains(item.first))
            return AuthorizationRefusal{false,
                                        QStringLiteral("invalid_request"),
                                        QStringLiteral("The sign-in request names a parameter twice."),
                                        {},
                                        {}};
        seen.insert(item.first);
    }
    const auto value = [&](const char* name) { return query.queryItemValue(QLatin1String(name), QUrl::FullyDecoded); };

    const IdentityClient* client = IdentityClient::byClientId(value("client_id"));
    if (!client)
        return AuthorizationRefusal{false,
                                    QStringLiteral("invalid_client"),
                                    QStringLiteral("The app that sent you here is not known to this server."),
                                    {},
                                    {}};
    // Compared as a whole string: a longer path or an added query is refused too.
    if (value("redirect_uri") != client->redirectUri)
        return AuthorizationRefusal{false,
                                    QStringLiteral("invalid_request"),
                                    QStringLiteral("The sign-in request names a return address this app may not use."),
                                    {},
                                    {}};

    AuthorizationRefusal refusal{true, {}, {}, client->redirectUri, value("state")};
    // An unusable state is emptied so that it is not echoed to the app; the emptiness then fails
    // the request further down.
    if (refusal.state.size() > maxStateLength || !isVisibleAscii(refusal.state))
        refusal.state.clear();
    if (value("response_type") != QLatin1String("code")) {
        refusal.error = QStringLiteral("unsupported_response_type");
        return refusal;
    }
    const QString challenge = value("code_challenge");
    // A SHA-256 digest has 32 bytes, which take 43 base64url characters without padding, so any
    // other length cannot be an S256 challenge.
    if (refusal.state.isEmpty() || value("code_challenge_method") != QLatin1String("S256") || challenge.size() != 43 ||
        !isBase64Url(challenge)) {
        refusal.error = QStringLiteral("invalid_request");
        return refusal;
    }
    static const QSet<QString> knownScopes{QStringLiteral("corvane.account"), QStringLiteral("openid")};
    // Empty parts are skipped, so a missing or blank scope passes.
    for (const QString& scope : value("scope").split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (!knownScopes.contains(scope)) {
            refusal.error = QStringLiteral("invalid_scope");
            return refusal;
        }
    const QString appSlug = value("corvane_app_slug");
    // The slug may be left out, but one that is given must be the client's own.
    if (!appSlug.isEmpty() && appSlug != client->appSlug) {
        refusal.error = QStringLiteral("invalid_request");
        return refusal;
    }
    return AuthorizationRequest{client, refusal.state, challenge, value("provider")};
}

} // namespace mk
