#pragma once

#include <QString>

#include <optional>

namespace mk::docdb {

// What lets a launch skip the full integrity check of a database file: a
// small file beside it recording the database as this storage left it. The
// check reads every page of a file that may hold a hundred thousand
// documents on every launch; the stamp lets most launches read the file
// once, to hash it, instead.
//
// Invariant: a stamp vouches only for bytes that the full check passed, in
// the session that wrote it, after its last write. It is written at a clean
// close, after the connection has folded its log in, from the file as it is
// then: the full check runs on those very bytes first (so a change another
// program made to the file while it was open is never vouched for), and the
// stamp holds their digest beside the file's device, inode, size and times.
// A launch trusts the file only when all of those match, the log beside it
// holds no frames (a session that did not end cleanly, or a writer now) and
// the file's bytes still hash to the digest: metadata alone misses a byte
// changed on the medium with every time unchanged, or a change within the
// same tick of a file system's clock. Damage met while the file is in use
// removes the stamp and keeps it from being written at that session's close.
//
// The stamp may also carry the newest version the file's storage handed
// out, so that the first commit of a launch need not read every document
// to learn it. Invariant: a version is told only with a stamp whose digest
// matches the file, and it is at least the version of every document in
// those very bytes (the closing session's storage knew it so); a check sum
// binds it to the digest, so a stamp damaged in that line tells none.
namespace verifiedStamp {

// What a matching stamp vouches for beyond the file being whole.
struct Vouched {
    // At least the newest version of any document in the file, when the
    // stamp carries one (stamps of older programs do not).
    std::optional<qint64> lastVersion;
};

// Whether `database` is still as a stamp beside it says it was left, with
// no log holding commits that were never folded into it: what the stamp
// vouches for then, none otherwise.
std::optional<Vouched> stillMatches(const QString& database);

// Runs the full check of `database`, closed and with no other connection
// keeping a log beside it, and records it as it is now when it passes.
// Nothing is recorded when the file cannot be told apart from a change made
// right after: its times are those of the file system's clock tick, so the
// record waits until that tick has passed (at most a few milliseconds), or
// gives up. `lastVersion`, when given, is at least the newest version of
// any document in the file as it is now.
void record(const QString& database, std::optional<qint64> lastVersion = std::nullopt);

// Removes the stamp: the file was found damaged while in use.
void forget(const QString& database);

} // namespace verifiedStamp

} // namespace mk::docdb
