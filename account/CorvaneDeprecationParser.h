#pragma once

#include "account/CorvaneDeprecationNotice.h"

#include <QByteArrayView>
#include <QList>

#include <optional>

namespace mk {

// Reads the "Corvane-Deprecation" header: notices separated by commas, each
// a kind and "key=value" parameters separated by semicolons. Never fails:
// what cannot be read is skipped.
class CorvaneDeprecationParser final {
public:
    CorvaneDeprecationParser() = delete;

    static QList<CorvaneDeprecationNotice> parse(std::optional<QByteArrayView> headerValue);
};

} // namespace mk
