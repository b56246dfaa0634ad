// Failures met in local mode are said as what is wrong with this machine
// and what to do, never as a server's status and code.
#include "account/CorvaneError.h"
#include "app/LocalModeMessages.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace mk;

namespace {

// The temporary directory only supplies a folder path that the messages can be searched for.
class LocalModeMessagesTest : public test::TempDirTest {};

} // namespace

TEST_F(LocalModeMessagesTest, AccountFailuresNameThisMachineAndWhatToDo)
{
    const QString folder = path("data");
    struct Case {
        const char* name;
        CorvaneError failure;
        bool namesFolder;
    };
    // Only the failures of the accounts' store (503 and 500) must name the folder; a 400, an
    // unreadable answer and no answer at all must leave it out.
    const Case cases[] = {
        {"the accounts' store refuses", CorvaneError::serverError(503, QStringLiteral("temporarily_unavailable")),
         true},
        {"the accounts' store fails", CorvaneError::serverError(500), true},
        {"a request turned down", CorvaneError::serverError(400, QStringLiteral("invalid_grant")), false},
        {"an answer that cannot be read", CorvaneError::malformedResponse(QStringLiteral("cas")), false},
        {"nothing answers", CorvaneError::networkUnavailable(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto text = localModeMessages::accountFailure(c.failure, folder);
        ASSERT_TRUE(text.has_value());
        // The search is case-sensitive, hence both "Server" and "server". Status numbers and codes
        // are listed because the failures above carry them and must not pass them on to the text.
        for (const char* serverWords :
             {"Server", "server", "503", "500", "400", "temporarily_unavailable", "invalid_grant", "network"})
            EXPECT_FALSE(text->contains(QLatin1String(serverWords))) << text->toStdString();
        EXPECT_TRUE(text->contains(QStringLiteral("this computer"))) << text->toStdString();
        // Compared for equality, so a folder named where it does not help fails just as a missing
        // one does.
        EXPECT_EQ(text->contains(folder), c.namesFolder) << text->toStdString();
    }
    // Its own words fit already.
    EXPECT_FALSE(localModeMessages::accountFailure(CorvaneError::authorizationCancelled(), folder));
    // The page shown when sign-in is unavailable takes no failure, yet must still name the folder
    // and tell the user to sign in again afterwards.
    const QString page = localModeMessages::signInUnavailable(folder);
    EXPECT_TRUE(page.contains(folder)) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("then sign in again")));
}
