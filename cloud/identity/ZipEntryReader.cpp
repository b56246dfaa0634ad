/*
 * Takes apart a ZIP archive held in memory, accepting a single layout: local header, name, extra
 * field, data, one directory entry and the end record, with nothing in between or after. Positions
 * come from the lengths in the local header, and the later records must agree with them. Any
 * mismatch gives nullopt.
 */
#include "cloud/identity/ZipEntryReader.h"

#include "platform/Crypto.h"

namespace mk {

namespace {

quint32 le32(const QByteArray& b, qsizetype at)
{
    const auto* p = reinterpret_cast<const uchar*>(b.constData()) + at;
    // Each byte is widened before its shift: a top byte of 0x80 or more, shifted by 24 as an int,
    // would not fit.
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint16 le16(const QByteArray& b, qsizetype at)
{
    const auto* p = reinterpret_cast<const uchar*>(b.constData()) + at;
    return quint16(p[0] | p[1] << 8);
}

} // namespace

std::optional<ZipEntry> ZipEntryReader::readSingleStoredEntry(const QByteArray& archive)
{
    if (archive.size() < 30 + 46 + 22 || le32(archive, 0) != 0x04034B50)
        return std::nullopt;
    const quint16 method = le16(archive, 8);
    const quint32 crc = le32(archive, 14);
    const quint32 compressed = le32(archive, 18);
    const quint32 size = le32(archive, 22);
    const quint16 nameLength = le16(archive, 26);
    const quint16 extraLength = le16(archive, 28);
    if (method != 0 || compressed != size)
        return std::nullopt;

    // A 5-byte name, no extra field and 10 bytes of data put the data at 35, the directory at 45
    // and its end at 96, so the archive must be 118 bytes long. That equality also keeps the reads
    // below inside the buffer.
    const qsizetype dataStart = 30 + qsizetype(nameLength) + extraLength;
    const qsizetype directory = dataStart + qsizetype(size);
    const qsizetype end = directory + 46 + nameLength;
    if (end + 22 != archive.size())
        return std::nullopt;
    if (le32(archive, directory) != 0x02014B50 || le32(archive, directory + 16) != crc ||
        le32(archive, directory + 24) != size || le16(archive, directory + 28) != nameLength ||
        le32(archive, directory + 42) != 0)
        return std::nullopt;
    if (le32(archive, end) != 0x06054B50 || le16(archive, end + 10) != 1 ||
        le32(archive, end + 16) != quint32(directory))
        return std::nullopt;

    ZipEntry entry{QString::fromUtf8(archive.mid(30, nameLength)), archive.mid(dataStart, size)};
    if (archive.mid(directory + 46, nameLength) != archive.mid(30, nameLength))
        return std::nullopt;
    if (Crypto::crc32(entry.content) != crc)
        return std::nullopt;
    return entry;
}

} // namespace mk
