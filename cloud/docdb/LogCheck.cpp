#include "cloud/docdb/LogCheck.h"

#include <QFile>
#include <array>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

namespace mk::docdb::logCheck {

namespace {

constexpr qsizetype kHeaderSize = 32;
constexpr qsizetype kFrameHeaderSize = 24;
constexpr quint32 kMagic = 0x377f0682;
constexpr quint32 kVersion = 3007000;

quint32 bigEndian(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint32(u[0]) << 24 | quint32(u[1]) << 16 | quint32(u[2]) << 8 | quint32(u[3]);
}

quint32 littleEndian(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint32(u[3]) << 24 | quint32(u[2]) << 16 | quint32(u[1]) << 8 | quint32(u[0]);
}

using Checksum = std::array<quint32, 2>;

// SQLite's running log checksum over `size` bytes (a multiple of eight),
// in the byte order the header's magic names.
Checksum checksum(bool bigEndianWords, const char* data, qsizetype size, Checksum in)
{
    quint32 s1 = in[0];
    quint32 s2 = in[1];
    for (qsizetype i = 0; i + 8 <= size; i += 8) {
        const quint32 a = bigEndianWords ? bigEndian(data + i) : littleEndian(data + i);
        const quint32 b = bigEndianWords ? bigEndian(data + i + 4) : littleEndian(data + i + 4);
        s1 += a + s2;
        s2 += b + s1;
    }
    return {s1, s2};
}

} // namespace

std::optional<QString> damage(const QString& walFile)
{
    QFile file(walFile);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return std::nullopt;
    const QByteArray header = file.read(kHeaderSize);
    if (header.size() < kHeaderSize)
        return QStringLiteral("the log's header is cut short");
    const quint32 magic = bigEndian(header.constData());
    const quint32 pageSize = bigEndian(header.constData() + 8);
    const bool pageSizeValid = pageSize >= 512 && pageSize <= 65536 && (pageSize & (pageSize - 1)) == 0;
    // The magic's lowest bit: the checksums read the log's words as
    // big-endian (1) or little-endian (0) numbers.
    const bool bigEndianWords = (magic & 1) == 1;
    const Checksum headerSum = checksum(bigEndianWords, header.constData(), 24, {0, 0});
    if ((magic & ~1u) != kMagic || bigEndian(header.constData() + 4) != kVersion || !pageSizeValid ||
        headerSum != Checksum{bigEndian(header.constData() + 24), bigEndian(header.constData() + 28)})
        return file.size() > kHeaderSize ? std::optional(QStringLiteral("the log's header does not check out"))
                                         : std::nullopt;
    const quint32 salt1 = bigEndian(header.constData() + 16);
    const quint32 salt2 = bigEndian(header.constData() + 20);

    // Each frame's checksum runs on from the one stored in the frame before
    // it, so every frame can be checked on its own, past a damaged one too.
    const qsizetype frameSize = kFrameHeaderSize + qsizetype(pageSize);
    Checksum previous = headerSum;
    std::optional<qint64> firstBad;
    for (qint64 index = 0;; ++index) {
        const QByteArray frame = file.read(frameSize);
        if (frame.size() < frameSize)
            break;
        const char* h = frame.constData();
        const bool current = bigEndian(h + 8) == salt1 && bigEndian(h + 12) == salt2;
        Checksum sum = checksum(bigEndianWords, h, 8, previous);
        sum = checksum(bigEndianWords, h + kFrameHeaderSize, qsizetype(pageSize), sum);
        const Checksum stored{bigEndian(h + 16), bigEndian(h + 20)};
        const bool whole = current && bigEndian(h) != 0 && sum == stored;
        if (!firstBad && !whole) {
            // The first frame that fails: of this generation, damage; of an
            // earlier one, the end of the log unless more of this one follows.
            if (current)
                return QStringLiteral("frame %1 of the log does not check out").arg(index + 1);
            firstBad = index;
        } else if (firstBad && current && sum == stored) {
            return QStringLiteral("frame %1 of the log does not check out, and frames after it do").arg(*firstBad + 1);
        }
        previous = stored;
    }
    return std::nullopt;
}

qint64 commitsPastDamage(const QString& walFile)
{
    QFile file(walFile);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray header = file.read(kHeaderSize);
    if (header.size() < kHeaderSize)
        return 0;
    const quint32 magic = bigEndian(header.constData());
    const quint32 pageSize = bigEndian(header.constData() + 8);
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return 0;
    const bool bigEndianWords = (magic & 1) == 1;
    const quint32 salt1 = bigEndian(header.constData() + 16);
    const quint32 salt2 = bigEndian(header.constData() + 20);
    const qsizetype frameSize = kFrameHeaderSize + qsizetype(pageSize);
    Checksum previous = checksum(bigEndianWords, header.constData(), 24, {0, 0});
    bool damaged = false;
    qint64 commits = 0;
    for (;;) {
        const QByteArray frame = file.read(frameSize);
        if (frame.size() < frameSize)
            break;
        const char* h = frame.constData();
        const bool current = bigEndian(h + 8) == salt1 && bigEndian(h + 12) == salt2;
        Checksum sum = checksum(bigEndianWords, h, 8, previous);
        sum = checksum(bigEndianWords, h + kFrameHeaderSize, qsizetype(pageSize), sum);
        const Checksum stored{bigEndian(h + 16), bigEndian(h + 20)};
        if (!damaged && !(current && bigEndian(h) != 0 && sum == stored))
            damaged = true;
        // A frame whose size-after-commit field is set ends a commit; past
        // the damage, one of this generation is a commit left out.
        if (damaged && current && bigEndian(h + 4) != 0)
            ++commits;
        previous = stored;
    }
    return commits;
}

bool inUseElsewhere(const QString& database)
{
    const int fd = ::open(QFile::encodeName(database + QStringLiteral("-shm")).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // SQLite's connections each hold a read lock on this byte of the index
    // (its "DMS" slot) while they have the database open.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 128;
    lock.l_len = 1;
    const bool held = ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

} // namespace mk::docdb::logCheck
