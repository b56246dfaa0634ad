#pragma once

#include <QString>

namespace mk {

// Drains libcrypto's error queue of this thread into one line for a log
// message (OpenSSL's own reason texts; they never hold key material).
QString openSslErrorText();

} // namespace mk
