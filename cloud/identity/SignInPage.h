#pragma once

#include <QByteArray>
#include <QString>

class QHttpServerResponse;

namespace mk {

// The stand-in's sign-in page and its error page. Every value from the
// request is escaped before it reaches the HTML; the page runs no script,
// loads nothing (CSP default-src 'none', its one stylesheet allowed by hash),
// may not be framed and is never cached.
//
// The form posts to /authorize with the fields "form_id" (one-time), "email",
// "password" and "action", whose value is "sign_in", "create_account" or
// "cancel" (the three buttons).
class SignInPage final {
public:
    SignInPage() = delete;

    struct Content {
        QString formId;
        QString email; // shown again after a failed attempt
        QString message; // why the last attempt failed; empty: none
        QString providerNote; // a sign-in method the page cannot offer; empty: none
    };

    static QByteArray html(const Content& content);
    // After a sign-in or an account creation: says the user can return to
    // the app, and hands `appUrl` (the redirect with the code) to the browser
    // to follow, with a link to it for a browser that does not.
    static QByteArray doneHtml(const QString& appUrl, bool created);
    static QByteArray errorHtml(const QString& message);

    // An HTML answer with the page's security headers.
    static QHttpServerResponse response(int status, QByteArray html);
    static QByteArray contentSecurityPolicy();
};

} // namespace mk
