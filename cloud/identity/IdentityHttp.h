#pragma once

#include <QByteArray>
#include <nlohmann/json.hpp>
#include <optional>

class QHttpServerRequest;
class QHttpServerResponse;

namespace mk {

// Small request and answer helpers of the account routes.
class IdentityHttp final {
public:
    IdentityHttp() = delete;

    // Case-insensitive; empty when absent.
    static QByteArray header(const QHttpServerRequest& request, const QByteArray& name);
    static int headerCount(const QHttpServerRequest& request, const QByteArray& name);
    static bool isJson(const QHttpServerRequest& request);
    // The body as a JSON object, or nullopt.
    static std::optional<nlohmann::json> jsonObject(const QByteArray& body);

    // JSON answers are never cached: they carry tokens.
    static QHttpServerResponse json(int status, const nlohmann::json& body);
    static QHttpServerResponse error(int status, const char* code);
};

} // namespace mk
