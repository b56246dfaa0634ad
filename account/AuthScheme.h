#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace mk {

// How the browser sign-in is presented. On this desktop every scheme opens
// the user's browser; only the raw values differ.
enum class AuthScheme { Aswas, Loopback, SystemBrowser };

namespace AuthSchemes {

const QList<AuthScheme>& allCases();
QString rawValue(AuthScheme scheme);
// Case-sensitive; any other text gives nothing.
std::optional<AuthScheme> fromRawValue(const QString& raw);

} // namespace AuthSchemes

} // namespace mk
