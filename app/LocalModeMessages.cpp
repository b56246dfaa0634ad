/*
 * Turns sign-in failures of local mode into sentences for the user. Both functions keep no state
 * and ask DataFolderState for the cause and the remedy on each call, so the text follows the
 * folder as it is then.
 */
#include "app/LocalModeMessages.h"

#include "account/CorvaneError.h"
#include "platform/DataFolderState.h"

namespace mk::localModeMessages {

QString signInUnavailable(const QString& dataFolder)
{
    // The two-argument arg() fills %1 and %2 in one pass, so a percent sign inside the first text
    // is not taken for a placeholder.
    return QStringLiteral("Marrowick can\u2019t keep your sign-in on this computer because %1. %2, then sign in "
                          "again.")
        .arg(DataFolderState::describe(dataFolder), DataFolderState::remedy(dataFolder));
}

std::optional<QString> accountFailure(const CorvaneError& failure, const QString& dataFolder)
{
    switch (failure.kind()) {
    case CorvaneError::Kind::ServerError:
        // The accounts' store in the data folder could not be read or
        // written; a refusal of the request itself has no remedy here but
        // starting over.
        if (failure.status() >= 500)
            return QStringLiteral("Marrowick can\u2019t open your account on this computer because %1. %2, then try "
                                  "again.")
                .arg(DataFolderState::describe(dataFolder), DataFolderState::remedy(dataFolder));
        // Reached with a status below 500: 503 takes the sentence above, 401 this one, which
        // leaves the folder out.
        return QStringLiteral("Marrowick\u2019s sign-in on this computer turned the request down. Sign in again; if "
                              "it keeps happening, quit Marrowick and open it again.");
    case CorvaneError::Kind::MalformedResponse:
    case CorvaneError::Kind::NetworkUnavailable:
        return QStringLiteral("Marrowick\u2019s sign-in on this computer isn\u2019t answering. Quit Marrowick and open "
                              "it again, then sign in.");
    // A kind added later lands here too, and gets a local sentence only through its own case.
    default: return std::nullopt;
    }
}

} // namespace mk::localModeMessages
