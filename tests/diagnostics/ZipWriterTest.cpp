/*
 * Checks the archive writer on two levels: the bytes it lays down, and whether an ordinary unzip
 * program accepts them. The byte tests build single-entry archives in memory from a fixed moment
 * and compare sizes, offsets, checksum and packed date with values worked out by hand. Where the
 * expected stamp depends on local time, a zone pin must be alive before the writer is called. The
 * last test uses a temporary directory and runs the external tool three times on one file, and it
 * skips itself where that tool is absent.
 */
#include "diagnostics/DiagnosticError.h"
#include "diagnostics/ZipWriter.h"
#include "support/TempDir.h"
#include "support/TimeZonePin.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using mk::DiagnosticError;
using mk::Timestamp;
using mk::ZipWriter;

namespace {

// 2026-03-01T23:59:59 in the pinned zone (UTC).
Timestamp lateOnFirstMarch()
{
    return Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 1), QTime(23, 59, 59), Qt::UTC));
}

// With no content, what remains is the fixed records plus the name twice: 30 + 15 for the local
// header, 46 + 15 for the directory entry and 22 for the end record, which gives 128. The end
// record's 3d000000 is the directory size, 46 + 15 = 61, and 2d000000 its offset, 30 + 15 = 45,
// both little-endian.
TEST(ZipWriter, WritesTheExactBytesOfAnEmptyEntry)
{
    mk::test::TimeZonePin zone(QStringLiteral("UTC"));
    const QByteArray zip = ZipWriter::zip(QStringLiteral("diagnostic.json"), {}, lateOnFirstMarch());

    // 49021 = 0xBF7D (23:59:58), 23649 = 0x5C61 (2026-03-01); CRC and sizes 0.
    const QByteArray expected = QByteArray::fromHex("504b0304"
                                                    "1400"
                                                    "0000"
                                                    "0000"
                                                    "7dbf"
                                                    "615c"
                                                    "00000000"
                                                    "00000000"
                                                    "00000000"
                                                    "0f00"
                                                    "0000"
                                                    "646961676e6f737469632e6a736f6e"
                                                    "504b0102"
                                                    "1400"
                                                    "1400"
                                                    "0000"
                                                    "0000"
                                                    "7dbf"
                                                    "615c"
                                                    "00000000"
                                                    "00000000"
                                                    "00000000"
                                                    "0f00"
                                                    "0000"
                                                    "0000"
                                                    "0000"
                                                    "0000"
                                                    "00000000"
                                                    "00000000"
                                                    "646961676e6f737469632e6a736f6e"
                                                    "504b0506"
                                                    "0000"
                                                    "0000"
                                                    "0100"
                                                    "0100"
                                                    "3d000000"
                                                    "2d000000"
                                                    "0000");
    EXPECT_EQ(zip.size(), 128);
    // Comparing as hex makes a failure readable, since the raw bytes contain many zeros and
    // control characters.
    EXPECT_EQ(zip.toHex(), expected.toHex());
}

TEST(ZipWriter, PlacesContentAndDirectoryByTheLengths)
{
    // Seven bytes of content and a six-byte name give 98 + 12 + 7 = 117 bytes, where 98 is the
    // three fixed records, 30 + 46 + 22. No zone is pinned because nothing checked here depends on
    // the time stamp.
    const QByteArray content("{\"a\":1}");
    const QByteArray zip = ZipWriter::zip(QStringLiteral("d.json"), content, lateOnFirstMarch());
    ASSERT_EQ(zip.size(), 98 + 2 * 6 + content.size());
    // The content starts right after the 30-byte local header and the 6-byte name.
    EXPECT_EQ(zip.mid(36, content.size()), content);
    const quint32 crc = ZipWriter::crc32(content);
    // The checksum sits at offset 14 of the local header in little-endian order, so comparing it
    // with the integer's own memory works on a little-endian host. fromRawData does not copy, so
    // crc has to outlive the comparison.
    EXPECT_EQ(zip.mid(14, 4), QByteArray::fromRawData(reinterpret_cast<const char*>(&crc), 4));
    // The end record points at the central directory right after the content.
    const uchar* end = reinterpret_cast<const uchar*>(zip.constData()) + zip.size() - 22;
    // The directory offset is the little-endian field at bytes 16 to 19 of the end record. The top
    // byte is widened to unsigned before the shift, because as an int a value of 128 or more would
    // be shifted into the sign bit. Here the result is 30 + 6 + 7 = 43.
    const quint32 dirOffset = end[16] | end[17] << 8 | end[18] << 16 | quint32(end[19]) << 24;
    EXPECT_EQ(dirOffset, quint32(30 + 6 + content.size()));
}

TEST(ZipWriter, ComputesTheZipCrc)
{
    EXPECT_EQ(ZipWriter::crc32(QByteArray()), 0u);
    // The digits 1 to 9 are the customary check input for CRC-32, so a wrong polynomial, bit order
    // or final inversion shows up here.
    EXPECT_EQ(ZipWriter::crc32(QByteArray("123456789")), 0xCBF43926u);
    EXPECT_EQ(ZipWriter::crc32(QByteArray("The quick brown fox jumps over the lazy dog")), 0x414FA339u);
}

TEST(ZipWriter, PacksDosDateAndTime)
{
    mk::test::TimeZonePin zone(QStringLiteral("Europe/Berlin"));
    // Local time, not UTC: 22:59:59Z is 23:59:59 in Berlin in March.
    const auto stamp = ZipWriter::dosDateTime(QDateTime(QDate(2026, 3, 1), QTime(22, 59, 59), Qt::UTC));
    // The time packs as hour * 2048 + minute * 32 + second / 2, so 23:59:59 gives 47104 + 1888 +
    // 29 = 49021 and the odd second is lost. The date packs as (year - 1980) * 512 + month * 32 +
    // day, so 46 * 512 + 96 + 1 = 23649.
    EXPECT_EQ(stamp.time, 49021);
    EXPECT_EQ(stamp.date, 23649);
    // Years before 1980 count as 1980.
    const auto early = ZipWriter::dosDateTime(QDateTime(QDate(1975, 6, 15), QTime(12, 0, 0), Qt::UTC));
    // Just the year is clamped; June 15 survives, which gives 192 + 15 = 207.
    EXPECT_EQ(early.date, 0 * 512 + 6 * 32 + 15);
}

TEST(ZipWriter, RefusesANameThatIsNotUnicode)
{
    // 0xD800 is the first half of a surrogate pair. With a full stop after it instead of the
    // second half, the string has no valid UTF-8 form.
    const QString broken = QStringLiteral("log") + QChar(0xD800) + QStringLiteral(".json");
    try {
        ZipWriter::zip(broken, "x");
        FAIL() << "expected a refusal";
    } catch (const DiagnosticError& e) {
        // Comparing the whole error pins its kind as well as its text. An exception of another
        // type would not be caught here and would fail the test.
        EXPECT_EQ(e, DiagnosticError::server(QStringLiteral("Bad zip filename")));
    }
}

class ZipWriterUnzip : public mk::test::TempDirTest {};

TEST_F(ZipWriterUnzip, StandardUnzipReadsTheArchive)
{
    const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    if (unzip.isEmpty())
        GTEST_SKIP() << "unzip is not installed";

    // The accented letter takes two bytes in UTF-8, so a writer that counted characters instead of
    // bytes would record wrong sizes.
    QByteArray content;
    for (int i = 0; i < 1000; ++i)
        content += "line " + QByteArray::number(i) + " \xc3\xa9\n";
    const QString archive = path(QStringLiteral("report.zip"));
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ZipWriter::zip(QStringLiteral("diagnostic.json"), content));
    // Closing flushes the buffered bytes, which must be on disk before another process opens the
    // archive.
    file.close();

    QProcess test;
    // The -t option makes unzip read the entry and check it against the stored CRC; a mismatch
    // gives a nonzero exit code.
    test.start(unzip, {QStringLiteral("-t"), archive});
    ASSERT_TRUE(test.waitForFinished());
    EXPECT_EQ(test.exitCode(), 0) << test.readAllStandardOutput().toStdString();

    QProcess list;
    list.start(unzip, {QStringLiteral("-v"), archive});
    ASSERT_TRUE(list.waitForFinished());
    const QString listing = QString::fromUtf8(list.readAllStandardOutput());
    // The verbose listing names the compression method, so this pins that entries are stored
    // without compression.
    EXPECT_TRUE(listing.contains(QStringLiteral("Stored"))) << listing.toStdString();
    EXPECT_TRUE(listing.contains(QStringLiteral("1 file"))) << listing.toStdString();

    QProcess extract;
    // The -p option sends just the entry's bytes to standard output, so the output can be compared
    // with the content byte for byte.
    extract.start(unzip, {QStringLiteral("-p"), archive, QStringLiteral("diagnostic.json")});
    ASSERT_TRUE(extract.waitForFinished());
    EXPECT_EQ(extract.readAllStandardOutput(), content);
}

} // namespace
