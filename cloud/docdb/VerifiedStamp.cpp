#include "cloud/docdb/VerifiedStamp.h"

#include "cloud/docdb/FileCheck.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

namespace mk::docdb::verifiedStamp {

namespace {

QString stampFile(const QString& database)
{
    return database + QStringLiteral("-verified");
}

bool statOf(const QString& file, struct stat& out)
{
    return ::stat(QFile::encodeName(file).constData(), &out) == 0;
}

// The 128-bit XXH3 digest of the file's bytes as they are on the disk,
// hex; empty when it cannot be read whole. It catches damage, not an
// attacker (whoever can write the file can write the stamp too), and runs
// at the speed of reading the file, several times faster than the check.
QByteArray digestOf(const QString& file)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> state(XXH3_createState(), XXH3_freeState);
    bool ok = state && XXH3_128bits_reset(state.get()) == XXH_OK;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    while (ok) {
        const ssize_t n = ::read(fd, buffer.data(), size_t(buffer.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = XXH3_128bits_update(state.get(), buffer.constData(), size_t(n)) == XXH_OK;
    }
    ::close(fd);
    if (!ok)
        return {};
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(state.get()));
    return QByteArray(reinterpret_cast<const char*>(canonical.digest), int(sizeof canonical.digest)).toHex();
}

// Everything that any write to the file, a replacement or a copy over it
// changes. The change time cannot be set back by anyone but the kernel.
QByteArray describe(const struct stat& st)
{
    return QByteArray("2 ") + QByteArray::number(quint64(st.st_dev)) + ' ' + QByteArray::number(quint64(st.st_ino)) +
           ' ' + QByteArray::number(qint64(st.st_size)) + ' ' + QByteArray::number(qint64(st.st_mtim.tv_sec)) + ' ' +
           QByteArray::number(qint64(st.st_mtim.tv_nsec)) + ' ' + QByteArray::number(qint64(st.st_ctim.tv_sec)) + ' ' +
           QByteArray::number(qint64(st.st_ctim.tv_nsec));
}

bool later(const timespec& a, const timespec& b)
{
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

// Waits until the clock the file system stamps writes with has moved past
// `last`, so that any later write gives the file a time of its own.
bool waitPast(const timespec& last)
{
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (later(now, last))
            return true;
        timespec elapsed{};
        clock_gettime(CLOCK_MONOTONIC, &elapsed);
        const qint64 waitedNs = qint64(elapsed.tv_sec - start.tv_sec) * 1'000'000'000 +
                                (elapsed.tv_nsec - start.tv_nsec);
        // Past this, the clock is not the one the file's times come from.
        if (waitedNs > 50'000'000)
            return false;
        const timespec pause{0, 1'000'000};
        nanosleep(&pause, nullptr);
    }
}

// What binds a recorded version to the digest of the file it was read
// from: a stamp whose version line was damaged carries no version.
QByteArray versionCheck(const QByteArray& digest, qint64 version)
{
    const QByteArray bound = digest + ' ' + QByteArray::number(version);
    return QByteArray::number(quint64(XXH3_64bits(bound.constData(), size_t(bound.size()))), 16);
}

std::optional<qint64> versionIn(const QByteArray& line, const QByteArray& digest)
{
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() != 3 || parts[0] != "v")
        return std::nullopt;
    bool ok = false;
    const qint64 version = parts[1].toLongLong(&ok);
    if (!ok || version < 0 || parts[2] != versionCheck(digest, version))
        return std::nullopt;
    return version;
}

} // namespace

std::optional<Vouched> stillMatches(const QString& database)
{
    QFile stamp(stampFile(database));
    if (!stamp.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> recorded = stamp.read(512).trimmed().split('\n');
    struct stat st {};
    if ((recorded.size() != 2 && recorded.size() != 3) || !statOf(database, st) || recorded[0] != describe(st))
        return std::nullopt;
    // A log with frames in it: a session ended without folding them in, or
    // another process is writing now. Either way the file is not as left.
    struct stat log {};
    if (statOf(database + QStringLiteral("-wal"), log) && log.st_size != 0)
        return std::nullopt;
    const QByteArray digest = digestOf(database);
    if (digest.isEmpty() || digest != recorded[1])
        return std::nullopt;
    return Vouched{recorded.size() == 3 ? versionIn(recorded[2], digest) : std::nullopt};
}

void record(const QString& database, std::optional<qint64> lastVersion)
{
    // Another connection still has the file open: it may write on.
    if (QFile::exists(database + QStringLiteral("-wal")))
        return;
    forget(database);
    struct stat st {};
    if (!statOf(database, st))
        return;
    // Bytes another program changed while the file was open are ours to
    // vouch for only once the full check has passed them.
    if (fileCheck::wholeFile(database))
        return;
    const QByteArray digest = digestOf(database);
    const timespec last = later(st.st_ctim, st.st_mtim) ? st.st_ctim : st.st_mtim;
    struct stat after {};
    if (digest.isEmpty() || !waitPast(last) || !statOf(database, after) || describe(after) != describe(st))
        return;
    QSaveFile out(stampFile(database));
    if (!out.open(QIODevice::WriteOnly))
        return;
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QByteArray text = describe(st) + '\n' + digest + '\n';
    if (lastVersion)
        text += "v " + QByteArray::number(*lastVersion) + ' ' + versionCheck(digest, *lastVersion) + '\n';
    out.write(text);
    if (!out.commit())
        forget(database);
}

void forget(const QString& database)
{
    QFile::remove(stampFile(database));
}

} // namespace mk::docdb::verifiedStamp
