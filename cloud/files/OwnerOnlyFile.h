#pragma once

#include <QString>
#include <optional>

struct sqlite3;

namespace mk {

// What a store says, of its file as %1, when it cannot make that file owner-only.
struct OwnerOnlyFileTexts {
    QString cannotOpen;
    QString notRegular;
    QString otherOwner;
    QString cannotRestrict;
};

// Creates the file, or takes the existing one, and narrows it to its owner before SQLite opens it (its journal
// files take the same mode). An existing file must be a regular one of this user, not a link. The problem, if
// any, in the store's words.
std::optional<QString> makeOwnerOnlyFile(const QString& file, const OwnerOnlyFileTexts& texts);

// Opens the store's SQLite database in that owner-only file, or in memory when no file is named. Null, with the
// problem in the store's words in *problem (when given), when it cannot. A write another connection holds is waited for a few seconds.
sqlite3* openOwnerOnlyDatabase(const QString& file, const OwnerOnlyFileTexts& texts, QString* problem);

} // namespace mk
