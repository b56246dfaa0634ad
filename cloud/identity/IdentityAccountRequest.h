#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

namespace mk {

// One request to an account route, as the HTTP layer received it: the
// account code depends on nothing else of that layer.
struct IdentityAccountRequest {
    QByteArray method; // "GET", "POST", ...
    QUrl url; // with its query
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // The client's address as text; empty when unknown.
    QByteArray peer;

    // Case-insensitive; empty when absent.
    QByteArray header(const QByteArray& name) const;
    int headerCount(const QByteArray& name) const;
    // True for "application/json", with or without parameters.
    bool isJson() const;
};

} // namespace mk
