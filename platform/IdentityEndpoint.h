#pragma once

#include <QString>
#include <QUrl>

namespace mk {

// The identity server's base address with a path appended, keeping any path
// the base already has ("https://host/v1" + "api/geo" gives
// "https://host/v1/api/geo"). Invalid when the base is.
QUrl identityEndpoint(const QUrl& base, const QString& path);

} // namespace mk
