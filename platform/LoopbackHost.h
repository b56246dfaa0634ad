#pragma once

#include <QString>

namespace mk {

// Whether a URL's host names this machine ("localhost", 127.0.0.0/8, ::1):
// the only place plain http may carry credentials to.
bool isLoopbackHost(const QString& host);

} // namespace mk
