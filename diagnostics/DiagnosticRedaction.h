#pragma once

#include <QString>

namespace mk {

// Strips credentials and personal data from log text before it is kept,
// written or sent anywhere. The rules run in a fixed order and each sees the
// output of the ones before it, so a later rule never re-exposes what an
// earlier one hid.
class DiagnosticRedaction {
public:
    DiagnosticRedaction() = delete;

    static QString redact(const QString& text);
};

} // namespace mk
