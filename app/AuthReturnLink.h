#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace mk {

// The hosts of a sign-in callback, compared after lower-casing.
const QStringList& authCallbackHosts();

// The browser's return from a sign-in, when `text` is one: a strict
// "marrowick:" URL (the scheme compared as written: "MARROWICK:" is someone
// else's URL) whose host is a sign-in callback host. Nothing otherwise.
std::optional<QUrl> authReturnLink(const QString& text);

} // namespace mk
