#pragma once

#include <QString>

namespace mk {

// What the directory tells about another user: the published display name
// and, for the caller's own ids only, the e-mail.
struct DirectoryProfile {
    QString name;
    QString email;
    friend bool operator==(const DirectoryProfile&, const DirectoryProfile&) = default;
};

} // namespace mk
