/*
 * Guards the wording of account and session errors. everySentence collects the texts by calling
 * the error factories, the mirror client's mapping and the fixed screen messages, and two tests
 * run that list through a pattern of forbidden content. The last test looks at single sentences
 * and at how a transport failure is sorted into an error kind. No window, server or session is
 * needed, because the texts come from plain values and static members.
 */
#include "account/CorvaneError.h"
#include "session/AuthService.h"
#include "session/CorvaneAccountSession.h"
#include "session/FirebaseMirrorClient.h"
#include "ui/signin/CorvaneSignInScreen.h"
#include "ui/signin/SignInScreenModel.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace mk::test {
namespace {

// Every sentence the account and session code can put on the screen, each
// case of the errors included. The reader knows the app and its server, not
// what they are built from.
QStringList everySentence()
{
    // The list is kept by hand: a new error case or screen message is checked once it has been
    // added here.
    QStringList out;
    const QUrl server(QStringLiteral("https://tasks.example.org:8443"));
    // Errors that take an optional detail appear with and without it, and the storage failure with
    // two status numbers, so that differing branches of the text are covered.
    const std::vector<CorvaneError> errors = {
        CorvaneError::serverError(500),
        CorvaneError::serverError(400, QStringLiteral("invalid_request")),
        CorvaneError::malformedResponse(),
        CorvaneError::malformedResponse(QStringLiteral("response")),
        CorvaneError::authorizationFailed(QStringLiteral("state_mismatch")),
        CorvaneError::keychainFailure(-25291),
        CorvaneError::keychainFailure(-25300),
        CorvaneError::clientKilled(),
        CorvaneError::requiresUpgrade(QStringLiteral("2.0")),
        CorvaneError::dpopUnavailable(QStringLiteral("no key")),
        CorvaneError::notSignedIn(),
        CorvaneError::sessionExpired(),
        CorvaneError::networkUnavailable(),
        CorvaneError::authorizationCancelled(),
        CorvaneError::untrustedCertificate(server),
    };
    for (const CorvaneError& e : errors)
        out << e.errorDescription();
    // These errors are made from the kind of the failed connection, so each kind goes through the
    // same mapping the app uses.
    for (HttpErrorKind kind : {HttpErrorKind::Tls, HttpErrorKind::Network, HttpErrorKind::Timeout,
                               HttpErrorKind::ConnectionRefused, HttpErrorKind::HostNotFound})
        out << CorvaneError::transportFailure(kind, server).errorDescription();
    for (int status : {400, 401, 403, 404, 429, 500, 503})
        out << FirebaseMirrorClient::sentenceFor(FirebaseMirrorClient::MirrorError::http(status, QStringLiteral("x")));
    out << FirebaseMirrorClient::sentenceFor(FirebaseMirrorClient::MirrorError::decodingFailed())
        << FirebaseMirrorClient::sentenceFor(FirebaseMirrorClient::MirrorError::missingCustomToken())
        << FirebaseMirrorClient::sentenceFor(FirebaseMirrorClient::MirrorError::invalidURL());
    out << CorvaneSignInScreen::kOfflineTitle << CorvaneSignInScreen::kOfflineMessage
        << CorvaneSignInScreen::kNoBrowserMessage << CorvaneSignInScreen::busyLine(QStringLiteral("Marrowick"))
        << SignInScreenModel::kFallbackError << CorvaneAccountSession::kNoAnchorMessage
        << AuthService::kSignOutFailedMessage << AuthService::kDeleteFailedMessage;
    return out;
}

TEST(AccountSentencesTest, NoSentenceNamesAnInternalPart)
{
    // Case is ignored, so "Keychain" is caught as well as "keychain". The word bounds around CAS
    // are needed for that reason: without them an ordinary word such as "case" would match.
    static const QRegularExpression internal(
        QStringLiteral("Corvane|Firebase|Firestore|mirror|\\bCAS\\b|DPoP|keychain|mk::"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString& sentence : everySentence()) {
        SCOPED_TRACE(sentence.toStdString());
        // An empty text would pass the pattern, so it is ruled out on its own.
        EXPECT_FALSE(sentence.isEmpty());
        EXPECT_FALSE(internal.match(sentence).hasMatch());
    }
}

// A status number of the storage underneath means nothing to the reader,
// and a write that failed is never told as a read.
TEST(AccountSentencesTest, AStorageFailureCarriesNoStatusNumberAndIsNoRead)
{
    // Matches a minus sign followed by at least three digits. -25291 is caught, while the port in
    // example.org:8443 is not, since no minus stands before it.
    static const QRegularExpression status(QStringLiteral("-\\d{3,}"));
    for (const QString& sentence : everySentence()) {
        SCOPED_TRACE(sentence.toStdString());
        EXPECT_FALSE(status.match(sentence).hasMatch());
    }
    const QString stored = CorvaneError::keychainFailure(-25291).errorDescription();
    // The search is for the letters anywhere in the sentence, so a word like "already" would fail
    // it too.
    EXPECT_FALSE(stored.contains(QStringLiteral("read"), Qt::CaseInsensitive));
    EXPECT_TRUE(stored.contains(QStringLiteral("save")));
}

// A certificate the app does not trust is no network trouble: the sentence
// says which server and what to change, and is not the offline one.
TEST(AccountSentencesTest, AnUntrustedCertificateNamesTheServerAndTheSetting)
{
    struct Case {
        const char* url;
        const char* address;
    };
    // The port is named when the address has one and left out when it has none; an IPv6 host keeps
    // its brackets, as in [::1]:9443. The slash at the end of the URL is dropped.
    for (const Case c :
         {Case{"https://tasks.example.org:8443/", "tasks.example.org:8443"},
          Case{"https://tasks.example.org/", "tasks.example.org"}, Case{"https://[::1]:9443/", "[::1]:9443"}}) {
        SCOPED_TRACE(c.url);
        const CorvaneError error = CorvaneError::transportFailure(HttpErrorKind::Tls, QUrl(QString::fromUtf8(c.url)));
        EXPECT_EQ(error.kind(), CorvaneError::Kind::UntrustedCertificate);
        const QString sentence = error.errorDescription();
        EXPECT_TRUE(sentence.contains(QStringLiteral("certificate")));
        EXPECT_TRUE(sentence.contains(QStringLiteral("not trusted")));
        EXPECT_TRUE(sentence.contains(QStringLiteral(" ") + QString::fromUtf8(c.address) + QStringLiteral(" ")));
        EXPECT_TRUE(sentence.contains(QStringLiteral("ca-certificates")));
        EXPECT_NE(sentence, CorvaneError::networkUnavailable().errorDescription());
    }
    // The same factory with a plain network failure must still give the offline error, so the
    // certificate case has not swallowed its neighbours.
    EXPECT_EQ(
        CorvaneError::transportFailure(HttpErrorKind::Network, QUrl(QStringLiteral("https://h.example.org"))).kind(),
        CorvaneError::Kind::NetworkUnavailable);
}

} // namespace
} // namespace mk::test
