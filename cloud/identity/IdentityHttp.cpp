/*
 * Parses request bodies without throwing and builds JSON answers; error() goes through json(), so
 * error answers get the same no-store header.
 */
#include "cloud/identity/IdentityHttp.h"

#include <QHttpServerResponse>

namespace mk {

std::optional<nlohmann::json> IdentityHttp::jsonObject(const QByteArray& body)
{
    // The final false turns a syntax error, or an empty body, into a discarded value instead of an
    // exception.
    nlohmann::json parsed = nlohmann::json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    return parsed;
}

QHttpServerResponse IdentityHttp::json(int status, const nlohmann::json& body)
{
    QHttpServerResponse answer(QByteArrayLiteral("application/json"), QByteArray::fromStdString(body.dump()),
                               static_cast<QHttpServerResponse::StatusCode>(status));
    answer.setHeader("Cache-Control", "no-store");
    return answer;
}

QHttpServerResponse IdentityHttp::error(int status, const char* code)
{
    return json(status, nlohmann::json{{"error", code}});
}

} // namespace mk
