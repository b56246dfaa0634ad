/*
 * Builds the HTML and headers for the sign-in form, the page after a success and the error page.
 * Each builder writes its own body, escapes the text it is given and lets page() wrap it in one
 * shared frame with the stylesheet inline. contentSecurityPolicy() hashes that same stylesheet,
 * and response() sends the policy with the finished bytes, so the styling works only while the two
 * use identical text.
 */
#include "cloud/identity/SignInPage.h"

#include "cloud/identity/HtmlText.h"
#include "platform/Crypto.h"

#include <QHttpServerResponse>

namespace mk {

namespace {

// The policy allows this sheet by its hash, so page() must put exactly these bytes between the
// style tags, without even an added space. Keep it plain ASCII: it is read as Latin-1 and sent as
// UTF-8, and any other character would then differ from the hashed bytes.
const char* const styleSheet =
    "body{font-family:system-ui,sans-serif;background:#f3f4f6;color:#111827;margin:0}"
    "main{max-width:360px;margin:64px auto;background:#fff;border-radius:12px;padding:32px;"
    "box-shadow:0 1px 3px rgba(0,0,0,.12)}"
    "h1{font-size:22px;margin:0 0 20px}label{display:block;font-size:14px;margin:14px 0 6px}"
    "input{box-sizing:border-box;width:100%;padding:10px;font-size:15px;border:1px solid #d1d5db;border-radius:8px}"
    ".note,.error{font-size:14px;padding:10px;border-radius:8px;margin:0 0 12px}"
    ".note{background:#eff6ff}.error{background:#fef2f2;color:#991b1b}"
    ".actions{display:flex;gap:8px;margin-top:20px;flex-wrap:wrap}"
    "button{padding:10px 14px;font-size:15px;border-radius:8px;border:1px solid #d1d5db;background:#fff}"
    "button.primary{background:#111827;color:#fff;border-color:#111827}"
    "a.open{display:inline-block;margin-top:8px;padding:10px 14px;font-size:15px;border-radius:8px;"
    "background:#111827;color:#fff;text-decoration:none}";

// Both arguments are finished HTML and go in as they are, so callers must escape any outside text
// first.
QString page(const QString& body, const QString& head = {})
{
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                          "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
                          "<meta name=\"referrer\" content=\"no-referrer\">") +
           head + QStringLiteral("<title>Sign in to Marrowick</title><style>") + QString::fromLatin1(styleSheet) +
           QStringLiteral("</style></head><body><main>") + body + QStringLiteral("</main></body></html>\n");
}

} // namespace

// The password is never filled in again. Sign in stays the first submit button because browsers
// use that one when Enter is pressed; Cancel carries formnovalidate so that empty required fields
// do not hold it back.
QByteArray SignInPage::html(const Content& content)
{
    QString body = QStringLiteral("<h1>Sign in to Marrowick</h1>");
    if (!content.providerNote.isEmpty())
        body += QStringLiteral("<p class=\"note\">") + escapeHtml(content.providerNote) + QStringLiteral("</p>");
    if (!content.message.isEmpty())
        body += QStringLiteral("<p class=\"error\" role=\"alert\">") + escapeHtml(content.message) +
                QStringLiteral("</p>");
    // Relative, so the post goes back below the address the page came from
    // (the local server's access key is part of it).
    body += QStringLiteral("<form method=\"post\" action=\"authorize\">"
                           "<input type=\"hidden\" name=\"form_id\" value=\"") +
            escapeHtml(content.formId) +
            QStringLiteral("\"><label for=\"email\">E-mail</label>"
                           "<input id=\"email\" name=\"email\" type=\"email\" autocomplete=\"username\" "
                           "required value=\"") +
            escapeHtml(content.email) +
            QStringLiteral(
                "\"><label for=\"password\">Password</label>"
                "<input id=\"password\" name=\"password\" type=\"password\" "
                "autocomplete=\"current-password\" required>"
                "<div class=\"actions\">"
                "<button class=\"primary\" type=\"submit\" name=\"action\" value=\"sign_in\">Sign in</button>"
                "<button type=\"submit\" name=\"action\" value=\"create_account\">Create account</button>"
                "<button type=\"submit\" name=\"action\" value=\"cancel\" formnovalidate>Cancel</button>"
                "</div></form>");
    return page(body).toUtf8();
}

QByteArray SignInPage::doneHtml(const QString& appUrl, bool created)
{
    // The browser follows the refresh into the app at once; the page itself
    // stays behind, so it says what happened instead of showing the form.
    const QString target = escapeHtml(appUrl);
    // page() takes this separately because the refresh belongs in the head. Zero is the wait in
    // seconds before the browser follows the address.
    const QString head = QStringLiteral("<meta http-equiv=\"refresh\" content=\"0;url=") + target +
                         QStringLiteral("\">");
    // Both variants leave their paragraph open; the text added next closes it.
    QString body = created ? QStringLiteral("<h1>Your account is ready</h1><p>You're signed in to Marrowick.")
                           : QStringLiteral("<h1>You're signed in</h1><p>You're signed in to Marrowick.");
    body += QStringLiteral(" You can close this page and return to the app.</p>"
                           "<p>If Marrowick did not open, open it here:</p>"
                           "<a class=\"open\" href=\"") +
            target + QStringLiteral("\">Open Marrowick</a>");
    return page(body, head).toUtf8();
}

QByteArray SignInPage::errorHtml(const QString& message)
{
    return page(QStringLiteral("<h1>Can't sign in</h1><p class=\"error\" role=\"alert\">") + escapeHtml(message) +
                QStringLiteral("</p>"))
        .toUtf8();
}

// Built on the first call and then reused, since the stylesheet never changes. base-uri 'none'
// keeps a base element from altering where the form's relative action leads.
QByteArray SignInPage::contentSecurityPolicy()
{
    // The form may post to this page and follow its redirect into the app.
    static const QByteArray policy = "default-src 'none'; style-src 'sha256-" +
                                     Crypto::sha256(QByteArray(styleSheet)).toBase64() +
                                     "'; form-action 'self' marrowick:; frame-ancestors 'none'; base-uri 'none'";
    return policy;
}

QHttpServerResponse SignInPage::response(int status, QByteArray html)
{
    QHttpServerResponse answer(QByteArrayLiteral("text/html; charset=utf-8"), std::move(html),
                               static_cast<QHttpServerResponse::StatusCode>(status));
    answer.setHeader("Content-Security-Policy", contentSecurityPolicy());
    // Says the same as frame-ancestors for browsers that do not know that directive.
    answer.setHeader("X-Frame-Options", "DENY");
    answer.setHeader("X-Content-Type-Options", "nosniff");
    answer.setHeader("Referrer-Policy", "no-referrer");
    // A stored copy could show a form whose id is spent, or a redirect whose code is.
    answer.setHeader("Cache-Control", "no-store");
    return answer;
}

} // namespace mk
