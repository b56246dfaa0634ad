#pragma once

#include <QString>
#include <optional>

namespace mk {

class CorvaneError;

// In local mode the sign-in service and its accounts are part of the app,
// in this machine's data folder: a failure of theirs is never "the
// server's", and is said as what is wrong here and what to do about it.
namespace localModeMessages {

// The browser sign-in page's sentence when the accounts kept in
// `dataFolder` cannot be read or written.
QString signInUnavailable(const QString& dataFolder);

// What the account client's failure means on this machine; none when the
// failure's own sentence says it already (a cancelled sign-in, say).
std::optional<QString> accountFailure(const CorvaneError& failure, const QString& dataFolder);

} // namespace localModeMessages

} // namespace mk
