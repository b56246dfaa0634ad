#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace mk::docdb {

// Who a client acts for: the authenticated uid, plus the claims of its ID
// token that access rules read.
struct CallerIdentity {
    QString uid;
    // An earlier uid the account had, carried as a token claim; rules accept
    // it wherever they accept the uid.
    std::optional<QString> legacyUid;
    // The verified e-mail address, if the token has one.
    std::optional<QString> email;

    // The ids the caller may act as (uid first).
    QStringList ids() const;
    bool hasId(const QString& id) const;
    // The e-mail in lower case, or an empty string.
    QString normalizedEmail() const;

    friend bool operator==(const CallerIdentity&, const CallerIdentity&) = default;
};

} // namespace mk::docdb
