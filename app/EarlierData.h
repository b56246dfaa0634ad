#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace mk {

// Whether a data folder with no task database in it has held one before.
// A missing file is a new database only on a first launch: once the folder
// holds what an earlier database left (copies holding documents, the stamp of a session
// that closed it, its log, a restore of it under way, the sign-in key made
// just after it), the file went missing by mistake (deleted, moved by a
// sync tool, a restore cut short) and is a storage problem, never the start
// of an empty database over the user's tasks.
//
// Invariant: a task database is made fresh only in a folder where none of
// these signs is found, or when the user has said to start empty.
namespace earlierData {

// The file is there in some form: a file, a folder or a link, even one
// that leads nowhere.
bool present(const QString& file);

// What in `dataFolder` says a task database was kept there before, in
// words for the log; empty when nothing does.
QStringList signs(const QString& dataFolder);

// What stands where the database file `file` should be when it is not a
// file there or through a link ("a folder", "a link to “/dev/null”, which
// is not a file"), in words for the user; none when it is a file or is not
// there at all.
std::optional<QString> inPlaceOf(const QString& file);

} // namespace earlierData

} // namespace mk
