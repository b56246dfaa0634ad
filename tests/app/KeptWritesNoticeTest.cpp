// What the user is told when the edits kept for the server could not be
// used at launch says what happened: waiting (nothing lost) or unreadable.
#include "app/KeptWritesNotice.h"

#include <gtest/gtest.h>

using mk::keptWritesLostAlert;
using mk::docdb::RemoteBackend;

// Each row fills KeptWritesLost member by member and gives the title and the words that state must
// lead to. The same flag has two outcomes: with the queue's path beside it the edits are waiting,
// and with no path at all some may be missing. A count above zero leads to the third title, "Some
// Edits Were Not Sent".
TEST(KeptWritesNotice, SaysWhetherTheEditsAreWaitingOrMayBeMissing)
{
    struct Row {
        RemoteBackend::KeptWritesLost lost;
        const char* title;
        std::vector<const char*> said;
        // Words that would tell the user a different story from the row's own; an empty list
        // checks nothing.
        std::vector<const char*> notSaid;
    };
    const std::vector<Row> rows = {
        {{{}, "/home/ben/.local/share/q.sqlite", true, 0, {}},
         "Edits Are Waiting on This Computer",
         {"/home/ben/.local/share/q.sqlite", "cannot be opened right now", "next time the app starts"},
         {"missing", "could not be read"}},
        {{"/home/ben/q.sqlite.unreadable-1", {}, false, 0, {}},
         "Some Edits May Be Missing",
         {"could not be read", "/home/ben/q.sqlite.unreadable-1"},
         {"waiting", "Until the app restarts"}},
        {{{}, {}, true, 0, {}}, "Some Edits May Be Missing", {"Until the app restarts"}, {"kept as"}},
        {{{}, {}, false, 1, "/home/ben/q.sqlite"},
         "Some Edits Were Not Sent",
         {"An edit", "could not be read", "newer version", "/home/ben/q.sqlite", "not sent"},
         {"missing", "waiting"}},
        {{{}, {}, false, 3, "/home/ben/q.sqlite"}, "Some Edits Were Not Sent", {"3 edits", "They are kept"}, {}},
    };
    for (const Row& row : rows) {
        // Titles repeat between rows, so a failed text check also prints the text itself to tell
        // which row it came from.
        SCOPED_TRACE(row.title);
        const auto alert = keptWritesLostAlert(row.lost);
        EXPECT_EQ(alert.messageText.toStdString(), row.title);
        for (const char* text : row.said)
            EXPECT_TRUE(alert.informativeText.contains(QLatin1String(text))) << text;
        // Matching here ignores case, unlike the wanted texts above, so that "Waiting" at the
        // start of a sentence is caught as well as "waiting".
        for (const char* text : row.notSaid)
            EXPECT_FALSE(alert.informativeText.contains(QLatin1String(text), Qt::CaseInsensitive)) << text;
    }
}

TEST(KeptWritesNotice, SigningOutWithEditsWaitingSaysTheyWaitForThatAccount)
{
    // One and four cover both wordings: 1 must read "An edit", while 4 must read "4 edits".
    for (const size_t waiting : {size_t(1), size_t(4)}) {
        SCOPED_TRACE(waiting);
        const auto alert = mk::editsWaitingAtSignOutAlert(waiting);
        EXPECT_EQ(alert.messageText.toStdString(), "Edits Are Waiting for the Server");
        EXPECT_TRUE(alert.informativeText.contains(waiting == 1 ? QStringLiteral("An edit")
                                                                : QStringLiteral("%1 edits").arg(waiting)));
        EXPECT_TRUE(alert.informativeText.contains(QLatin1String("next time the account that made")));
        EXPECT_FALSE(alert.informativeText.contains(QLatin1String("lost"), Qt::CaseInsensitive));
    }
}
