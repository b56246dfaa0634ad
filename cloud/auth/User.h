#pragma once

#include <QString>
#include <optional>

namespace mk::auth {

// The signed-in user, as its latest ID token describes it.
struct User {
    QString uid;
    // The "email" and "name" claims, when they are non-empty strings.
    std::optional<QString> email;
    std::optional<QString> displayName;

    friend bool operator==(const User&, const User&) = default;
};

} // namespace mk::auth
