#pragma once

#include <QString>

namespace mk::docdb::testkit {

// Damages one stored document inside an otherwise whole database file, as a
// failing disk or a stray write does: one bit of its stored value flipped,
// so the file still passes SQLite's integrity check but the document no
// longer decodes. `where` (0 to 1) picks how far into the value the bit
// lies; the nearest bit from there that makes the value undecodable is
// flipped. False when the document is not stored or no such bit is found.
bool flipBitOfStoredDocument(const QString& file, const QString& documentPath, double where = 0.5);

// SQLite's own full check of the file: "ok" when it finds nothing wrong.
QString integrityCheck(const QString& file);

} // namespace mk::docdb::testkit
