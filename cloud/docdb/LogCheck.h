#pragma once

#include <QString>
#include <optional>

namespace mk::docdb {

// Reads a write-ahead log left beside a database file before SQLite does.
// SQLite replays a log only up to its first frame that does not check out
// and, at its next checkpoint, writes over the rest: every commit after a
// damaged frame would go without a word.
//
// Invariant: a log whose frames of its current generation (its header's
// salts) go on past the first frame that fails its checksum, or that fails
// there itself, or whose header is unreadable while frames follow it, is
// reported before any connection opens the database. Frames of earlier
// generations that a restarted log left behind it are not damage: their
// salts differ.
namespace logCheck {

// What is wrong with the log, in words for the diagnostics log; none when
// it is absent, empty or whole as far as it goes.
std::optional<QString> damage(const QString& walFile);

// How many commits of the log's current generation begin at or after its
// first frame that does not check out: what a replay up to the damage
// leaves out, and so what the user is told is missing.
qint64 commitsPastDamage(const QString& walFile);

// Whether a connection of another process has the database open now (it
// holds its lock on the log's index): its log is live, not left behind.
bool inUseElsewhere(const QString& database);

} // namespace logCheck

} // namespace mk::docdb
