#pragma once

#include <QString>
#include <QStringList>

namespace mk::server::testkit {

// Two client devices of one user, each over the real docdb client with a
// queue on disk, write through relays to two marrowick-server processes on
// one throwaway PostgreSQL cluster while faults are injected at random: cut
// connections, answers lost with the connection, writes refused once as
// unavailable, kill -9 of a server (started again on its port), an
// immediate stop and restart of PostgreSQL. The apps' histories vary too: an
// app quits with writes waiting and its queue file is copied away and back
// before it starts again; an app's queue is put back from the copy taken at
// an earlier quit; an app starts while the disk is full, or while its queue
// cannot be opened at all; a second app runs on
// a device's queue file; a device's queue is copied, while it runs, to a new
// app elsewhere. Each app makes a stream of edits (sets, merges, increments,
// deletes, new documents, moves between trees), each batch also counting
// itself in the app's journal, and records what it meant. At the end the
// server's state is compared with what was meant.
struct FaultRunOptions {
    QString serverProgram;
    int faults = 100;
    unsigned seed = 1;
    int editIntervalMs = 20;
    int faultIntervalMs = 250;
    // How long the queues may take to drain once the faults stop.
    int drainTimeoutMs = 120'000;
};

struct FaultRunFigures {
    int faults = 0;
    int cuts = 0;
    int lostAnswers = 0;
    int refusedOnce = 0;
    int serverKills = 0;
    int databaseRestarts = 0;
    int restartsCopiedBack = 0;
    int olderCopiesPutBack = 0;
    int fullDiskOpens = 0;
    int queuesOutOfReach = 0;
    int secondApps = 0;
    int profileCopies = 0;
    qint64 writesMade = 0;
    qint64 writesAcknowledged = 0;
    // Writes whose app quit before their answer: the next run sends them.
    qint64 carriedOver = 0;
    // Writes made and not refused (acknowledged or carried over) the server
    // does not have.
    qint64 lost = 0;
    // Writes (or increments) the server applied more than once.
    qint64 duplicated = 0;
    // Documents whose state is not what the devices' own order gives.
    qint64 reordered = 0;
    // Writes refused because the user was not signed in (any at all is a sign-out).
    qint64 signOuts = 0;
    // Writes refused for any other reason.
    qint64 refused = 0;
    qint64 elapsedMs = 0;
    // Empty when the run could go through; else why it could not.
    QString failure;
    QStringList details;
};

FaultRunFigures runFaultInjection(const FaultRunOptions& options);

} // namespace mk::server::testkit
