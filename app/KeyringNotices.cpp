/*
 * Builds the alert for a login keyring that stayed locked, telling where the sign-in is kept until
 * the app quits; showing it over the given parent is the caller's part.
 */
#include "app/KeyringNotices.h"

namespace mk::keyringNotices {

AlertRequest declined(QWidget* parent)
{
    AlertRequest request;
    request.kind = AlertRequest::Kind::information;
    request.messageText = QStringLiteral("Your login keyring stayed locked");
    request.informativeText = QStringLiteral("Until you quit Marrowick, it keeps your sign-in in files only you can "
                                             "read. At its next start it asks for the keyring again.");
    request.parent = parent;
    return request;
}

} // namespace mk::keyringNotices
