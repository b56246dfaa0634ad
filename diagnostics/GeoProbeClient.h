#pragma once

#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <optional>

namespace mk {

class HttpClient;
class Settings;

// Asks the identity server whether the device is in the EU and remembers the
// last answer in the settings store, under the consent's resolvedIsEU key.
class GeoProbeClient {
public:
    GeoProbeClient() = delete;

    // The remembered answer; nothing before the first successful probe.
    static std::optional<bool> cachedIsEU(const Settings& settings);

    // GET <identityURL>/api/geo. Any answer whose body is a JSON object with
    // a boolean "eu" is stored and returned, whatever its status; without
    // one, nothing is stored and the result is false. Never fails.
    static QCoro::Task<bool> probe(HttpClient& http, QUrl identityURL, Settings& settings);
};

} // namespace mk
