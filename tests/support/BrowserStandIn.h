#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QString>
#include <QUrl>

namespace mk::testkit {

// Plays the user's browser against the identity stand-in's sign-in page over
// real HTTP: it follows no redirect (the answer's Location, or the address a
// page refreshes to, is handed back, as a browser would hand a marrowick://
// address to the app) but the one an entry the app handed over makes to its
// page, keeps the cookies it is given and runs no script. Each call waits
// for its answer in a local event loop.
class BrowserStandIn {
public:
    struct Response {
        int status = 0; // 0: the request failed on the transport
        QByteArray body;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QUrl location; // of a redirect or a page's refresh
    };

    Response get(const QUrl& url);
    Response postForm(const QUrl& url, const QList<QPair<QString, QString>>& fields);

    // The one-time form id of a sign-in page; empty when the page has none.
    static QString formId(const QByteArray& html);
    // The sign-in form's action, as written (relative or not).
    static QUrl formAction(const QByteArray& html);
    // Where a page's refresh leads; empty when it has none.
    static QUrl refreshTarget(const QByteArray& html);

    // Opens the authorization URL, fills in the form and presses the button
    // `action` ("sign_in", "create_account" or "cancel"). The answer is the
    // redirect back into the app, or the page again when the attempt failed.
    Response submitSignIn(const QUrl& authorizeUrl, const QString& email, const QString& password,
                          const QString& action = QStringLiteral("sign_in"));
    // Presses `action` on a page already open at `pageUrl`.
    Response submitPage(const QUrl& pageUrl, const QByteArray& html, const QString& email, const QString& password,
                        const QString& action = QStringLiteral("sign_in"));

private:
    Response finish(class QNetworkReply* reply);

    QNetworkAccessManager m_network;
};

} // namespace mk::testkit
