// What the user is told when the edits kept for the server could not be
// used at launch says what happened: waiting (nothing lost) or unreadable.
#include "app/KeptWritesNotice.h"

#include <gtest/gtest.h>

using mk::keptWritesLostAlert;
using mk::docdb::RemoteBackend;

TEST(KeptWritesNotice, SaysWhetherTheEditsAreWaitingOrMayBeMissing)
{
    struct Row {
        RemoteBackend::KeptWritesLost lost;
        const char* title;
        std::vector<const char*> said;
        std::vector<const char*> notSaid;
    };
    const std::vector<Row> rows = {
        {{{}, "/home/ben/.local/share/q.sqlite", true},
         "Edits Are Waiting on This Computer",
         {"/home/ben/.local/share/q.sqlite", "cannot be opened right now", "next time the app starts"},
         {"missing", "could not be read"}},
        {{"/home/ben/q.sqlite.unreadable-1", {}, false},
         "Some Edits May Be Missing",
         {"could not be read", "/home/ben/q.sqlite.unreadable-1"},
         {"waiting", "Until the app restarts"}},
        {{{}, {}, true}, "Some Edits May Be Missing", {"Until the app restarts"}, {"kept as"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        const auto alert = keptWritesLostAlert(row.lost);
        EXPECT_EQ(alert.messageText.toStdString(), row.title);
        for (const char* text : row.said)
            EXPECT_TRUE(alert.informativeText.contains(QLatin1String(text))) << text;
        for (const char* text : row.notSaid)
            EXPECT_FALSE(alert.informativeText.contains(QLatin1String(text), Qt::CaseInsensitive)) << text;
    }
}
