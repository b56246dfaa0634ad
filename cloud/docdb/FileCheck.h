#pragma once

#include "cloud/docdb/Error.h"

#include <QString>

struct sqlite3;

namespace mk::docdb {

// The one check a database file passes before it is trusted, whether it is
// the file being opened, a copy about to be kept or a copy offered for a
// restore: it is a database of ours (its application id), and every page
// reads back whole (the full integrity check; the quick one misses keys out
// of order, and a row that sorts wrong is a document no lookup finds).
namespace fileCheck {

// The application id every database file of ours carries.
constexpr int applicationId = 0x4d6b4462; // "MkDb"

// "ok", or what is wrong, in SQLite's words, for the log. A file with no
// tables yet (a new one) is whole.
QString verdict(sqlite3* db);

// The same check of a file that nothing has open, read as it is on the
// disk: no log beside it is read or made, and nothing is written.
Status wholeFile(const QString& file);

// How many documents a file that nothing has open holds, read the same way.
Result<qint64> documentCount(const QString& file);

} // namespace fileCheck

} // namespace mk::docdb
