#include "cloud/identity/IdentityHttp.h"

#include <QHttpServerRequest>
#include <QHttpServerResponse>

namespace mk {

QByteArray IdentityHttp::header(const QHttpServerRequest& request, const QByteArray& name)
{
    for (const auto& [key, value] : request.headers())
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

int IdentityHttp::headerCount(const QHttpServerRequest& request, const QByteArray& name)
{
    int count = 0;
    for (const auto& header : request.headers())
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            ++count;
    return count;
}

bool IdentityHttp::isJson(const QHttpServerRequest& request)
{
    return header(request, "content-type").split(';').first().trimmed().toLower() == "application/json";
}

std::optional<nlohmann::json> IdentityHttp::jsonObject(const QByteArray& body)
{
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
