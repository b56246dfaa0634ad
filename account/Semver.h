#pragma once

#include <QStringView>

namespace mk {

// Compares dotted version strings component by component; a missing or
// non-numeric component counts as 0.
class Semver final {
public:
    Semver() = delete;

    // -1, 0 or 1.
    static int compare(QStringView a, QStringView b);
};

} // namespace mk
