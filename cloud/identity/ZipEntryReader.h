#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace mk {

struct ZipEntry {
    QString name;
    QByteArray content;
};

// Reads an archive of exactly one stored (uncompressed) entry, checking the
// headers against each other and the content against its CRC-32.
class ZipEntryReader {
public:
    static std::optional<ZipEntry> readSingleStoredEntry(const QByteArray& archive);
};

} // namespace mk
