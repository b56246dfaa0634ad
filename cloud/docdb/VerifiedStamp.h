#pragma once

#include <QString>

namespace mk::docdb {

// What lets a launch skip the full integrity check of a database file: a
// small file beside it recording the database as this storage left it after
// a session that began with the file found whole. The check reads every
// page of a file that may hold a hundred thousand documents; it can only
// find damage that came about after the file was last found whole, and such
// damage comes from outside our writes: the file changed by someone else,
// replaced, or a session that ended before its log was folded in. The stamp
// names the file's inode, size and modification and change times, so any
// of those leaves it no longer matching, and a log with anything in it
// means a session did not close cleanly; either way the full check runs.
namespace verifiedStamp {

// Whether `database` is still as a stamp beside it says it was left, with
// no log holding commits that were never folded into it.
bool stillMatches(const QString& database);

// Records `database` as it is now, once it is closed and no other
// connection keeps a log beside it. Nothing is recorded when the file
// cannot be told apart from a change made right after: its times are those
// of the file system's clock tick, so the record waits until that tick has
// passed (at most a few milliseconds), or gives up.
void record(const QString& database);

// Removes the stamp: the file was found damaged while in use.
void forget(const QString& database);

} // namespace verifiedStamp

} // namespace mk::docdb
