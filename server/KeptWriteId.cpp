#include "server/KeptWriteId.h"

namespace mk::server {

namespace {

// A device id is a client's random name for its queue: short, plain text.
constexpr size_t kMaxDeviceIdLength = 64;
// A digest names what a write is (the client sends SHA-256 in hex).
constexpr size_t kMaxDigestLength = 64;

docdb::Error malformedId()
{
    return docdb::Error::invalidArgument(QStringLiteral(
        "Malformed request: a writeId needs a device and a sequence, after an earlier write and acknowledged "
        "up to one before it"));
}

bool counter(const nlohmann::json& id, const char* key)
{
    return !id.contains(key) || (id[key].is_number_integer() && id[key].get<qint64>() >= 0);
}

// Absent, or a short non-empty text.
bool digest(const nlohmann::json& id, const char* key)
{
    if (!id.contains(key))
        return true;
    if (!id[key].is_string())
        return false;
    const size_t size = id[key].get_ref<const std::string&>().size();
    return size > 0 && size <= kMaxDigestLength;
}

} // namespace

docdb::Result<std::optional<docdb::Engine::KeptWrite>> keptWriteOf(const nlohmann::json& request, const QString& uid)
{
    if (!request.contains("writeId"))
        return std::optional<docdb::Engine::KeptWrite>();
    const nlohmann::json& id = request["writeId"];
    if (!id.is_object() || !id.contains("device") || !id["device"].is_string() || !id.contains("sequence") ||
        !counter(id, "sequence") || !counter(id, "after") || !counter(id, "acknowledged") || !digest(id, "digest") ||
        !digest(id, "afterDigest"))
        return malformedId();
    const std::string device = id["device"].get<std::string>();
    docdb::Engine::KeptWrite kept;
    kept.sequence = id["sequence"].get<qint64>();
    kept.after = id.value("after", qint64(0));
    kept.acknowledged = id.value("acknowledged", qint64(0));
    kept.digest = QString::fromStdString(id.value("digest", std::string()));
    kept.afterDigest = QString::fromStdString(id.value("afterDigest", std::string()));
    if (device.empty() || device.size() > kMaxDeviceIdLength || kept.sequence <= 0 || kept.after >= kept.sequence ||
        kept.acknowledged >= kept.sequence)
        return malformedId();
    // Nobody signed in: the write is refused for that, not kept.
    if (uid.isEmpty())
        return std::optional<docdb::Engine::KeptWrite>();
    // Keyed by the user too: one user's device id never touches another's.
    kept.device = uid + QLatin1Char('/') + QString::fromStdString(device);
    return std::optional(kept);
}

} // namespace mk::server
