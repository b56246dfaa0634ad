#pragma once

#include "platform/Timestamp.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

namespace mk {

// Packs one file into a ZIP archive in memory: a single stored entry with no
// data descriptor, extra fields, comments or ZIP64, which every unzip tool
// reads.
class ZipWriter {
public:
    ZipWriter() = delete;

    struct DosDateTime {
        quint16 time = 0;
        quint16 date = 0;
        friend bool operator==(const DosDateTime&, const DosDateTime&) = default;
    };

    // Stamped with the current local time. Throws DiagnosticError
    // server("Bad zip filename") for a name that is not valid Unicode, and
    // refuses names or content too large for the plain format.
    static QByteArray zip(const QString& filename, const QByteArray& data);
    static QByteArray zip(const QString& filename, const QByteArray& data, Timestamp modified);

    static quint32 crc32(QByteArrayView data);
    // Local wall-clock time in MS-DOS form (two-second resolution, years
    // 1980 to 2107; earlier and later years are clamped).
    static DosDateTime dosDateTime(const QDateTime& date);
};

} // namespace mk
