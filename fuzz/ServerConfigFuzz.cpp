// Feeds arbitrary bytes to marrowick-server's --config file reader: it refuses
// the file with a reason or gives known keys with trimmed values.
#include "server/ServerConfig.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    std::map<QString, QString> values;
    QString error;
    if (!mk::server::ServerConfig::readConfigText(text, QStringLiteral("marrowick-server.conf"), &values, &error)) {
        if (error.isEmpty())
            abort();
        return 0;
    }
    for (const auto& [key, value] : values)
        if (!mk::server::ServerConfig::isKnownKey(key) || value != value.trimmed())
            abort();
    return 0;
}
