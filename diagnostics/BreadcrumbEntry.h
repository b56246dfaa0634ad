#pragma once

#include <QString>

namespace mk {

// A trail entry a caller may attach to an error event; passed through as made.
struct BreadcrumbEntry {
    QString ts;
    QString level;
    QString category;
    QString msg;

    friend bool operator==(const BreadcrumbEntry&, const BreadcrumbEntry&) = default;
};

} // namespace mk
