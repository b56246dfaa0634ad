#pragma once

#include <QByteArray>
#include <nlohmann/json.hpp>
#include <optional>

class QHttpServerResponse;

namespace mk {

// Small request and answer helpers of the account routes.
class IdentityHttp final {
public:
    IdentityHttp() = delete;

    // The body as a JSON object, or nullopt.
    static std::optional<nlohmann::json> jsonObject(const QByteArray& body);

    // JSON answers are never cached: they carry tokens.
    static QHttpServerResponse json(int status, const nlohmann::json& body);
    static QHttpServerResponse error(int status, const char* code);
};

} // namespace mk
