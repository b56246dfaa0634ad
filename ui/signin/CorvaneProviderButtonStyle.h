#pragma once

#include <QColor>

namespace mk {

// The provider column's colours: light for a light backdrop (dark texts),
// dark for a dark one (light texts); either carries the host's accent, which
// fills the e-mail button and the offline card's Retry.
struct CorvaneProviderButtonStyle {
    enum class Scheme { light, dark };
    Scheme scheme = Scheme::dark;
    QColor accent;

    static CorvaneProviderButtonStyle light(QColor accent) { return {Scheme::light, std::move(accent)}; }
    static CorvaneProviderButtonStyle dark(QColor accent) { return {Scheme::dark, std::move(accent)}; }
    bool isDark() const { return scheme == Scheme::dark; }
    friend bool operator==(const CorvaneProviderButtonStyle&, const CorvaneProviderButtonStyle&) = default;
};

} // namespace mk
