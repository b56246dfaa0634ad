/*
 * Builds the archive front to back in one buffer: local header, name and data, then the directory
 * entry and the end record that points back to it. Sizes and checksum are computed before anything
 * is written, so no header needs patching afterwards. The name and size checks come first, because
 * later casts narrow to 16 and 32 bits.
 */
#include "diagnostics/ZipWriter.h"

#include "diagnostics/DiagnosticError.h"
#include "platform/Clock.h"
#include "platform/Crypto.h"

#include <QStringEncoder>

#include <algorithm>

namespace mk {

namespace {

void put16(QByteArray& out, quint16 v)
{
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

// Lowest byte first, whatever the host's byte order: 0x04034B50 goes out as 50 4B 03 04.
void put32(QByteArray& out, quint32 v)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.append(char((v >> shift) & 0xFF));
}

// The local and the central header describe the one stored entry alike, from the version needed to the extra
// field's length: no compression, no flags.
void putEntryFields(QByteArray& out, const ZipWriter::DosDateTime& stamp, quint32 crc, quint32 length,
                    quint16 nameLength)
{
    put16(out, 20);
    put16(out, 0);
    put16(out, 0);
    put16(out, stamp.time);
    put16(out, stamp.date);
    put32(out, crc);
    // Written twice, as compressed and uncompressed size, which are equal for stored data.
    put32(out, length);
    put32(out, length);
    put16(out, nameLength);
    put16(out, 0);
}

} // namespace

quint32 ZipWriter::crc32(QByteArrayView data)
{
    return Crypto::crc32(data);
}

ZipWriter::DosDateTime ZipWriter::dosDateTime(const QDateTime& date)
{
    const QDateTime local = date.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    const int year = std::clamp(d.isValid() ? d.year() : 1980, 1980, 2107);
    const int month = d.isValid() ? d.month() : 1;
    const int day = d.isValid() ? d.day() : 1;
    const int hour = t.isValid() ? t.hour() : 0;
    const int minute = t.isValid() ? t.minute() : 0;
    const int second = t.isValid() ? t.second() : 0;
    // Packs the fields into bits: 2026-03-01 08:15:30 gives time 16879 (16384 + 480 + 15) and date
    // 23649 (23552 + 96 + 1). An invalid date becomes 1980-01-01.
    return {quint16(hour * 2048 + minute * 32 + second / 2), quint16((year - 1980) * 512 + month * 32 + day)};
}

QByteArray ZipWriter::zip(const QString& filename, const QByteArray& data)
{
    return zip(filename, data, Clock::system().now());
}

QByteArray ZipWriter::zip(const QString& filename, const QByteArray& data, Timestamp modified)
{
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const QByteArray name = encoder.encode(filename);
    // Checked after the conversion to QByteArray, since that is what runs the encoding.
    if (encoder.hasError())
        throw DiagnosticError::server(QStringLiteral("Bad zip filename"));
    // The 128 spare bytes more than cover the 98 of fixed headers, so the offset and the whole
    // archive stay within 32 bits.
    if (name.size() > 0xFFFF || data.size() > qsizetype(0xFFFFFFFFu) - 128 - 2 * name.size())
        throw DiagnosticError::server(QStringLiteral("Zip entry too large"));

    const quint32 crc = crc32(data);
    const quint32 length = quint32(data.size());
    const quint16 nameLength = quint16(name.size());
    const DosDateTime stamp = dosDateTime(modified.toDateTime());

    QByteArray out;
    // 98 is 30 for the local header, 46 for the directory header and 22 for the end record; the
    // name appears twice.
    out.reserve(98 + 2 * name.size() + data.size());

    // Local file header.
    put32(out, 0x04034B50);
    putEntryFields(out, stamp, crc, length, nameLength);
    out.append(name);
    out.append(data);

    // Central directory header.
    const quint32 directoryOffset = quint32(out.size());
    put32(out, 0x02014B50);
    put16(out, 20);
    putEntryFields(out, stamp, crc, length, nameLength);
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    put32(out, 0);
    put32(out, 0);
    out.append(name);

    // End of central directory record.
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    put16(out, 1);
    put16(out, 1);
    put32(out, 46 + quint32(nameLength));
    put32(out, directoryOffset);
    put16(out, 0);
    return out;
}

} // namespace mk
