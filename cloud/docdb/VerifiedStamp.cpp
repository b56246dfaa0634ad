#include "cloud/docdb/VerifiedStamp.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <ctime>
#include <sys/stat.h>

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

// Everything that any write to the file, a replacement or a copy over it
// changes. The change time cannot be set back by anyone but the kernel.
QByteArray describe(const struct stat& st)
{
    return QByteArray("1 ") + QByteArray::number(quint64(st.st_dev)) + ' ' + QByteArray::number(quint64(st.st_ino)) +
           ' ' + QByteArray::number(qint64(st.st_size)) + ' ' + QByteArray::number(qint64(st.st_mtim.tv_sec)) + ' ' +
           QByteArray::number(qint64(st.st_mtim.tv_nsec)) + ' ' + QByteArray::number(qint64(st.st_ctim.tv_sec)) + ' ' +
           QByteArray::number(qint64(st.st_ctim.tv_nsec)) + '\n';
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

} // namespace

bool stillMatches(const QString& database)
{
    QFile stamp(stampFile(database));
    if (!stamp.open(QIODevice::ReadOnly))
        return false;
    const QByteArray recorded = stamp.read(256);
    struct stat st {};
    if (!statOf(database, st) || recorded != describe(st))
        return false;
    // A log with frames in it: a session ended without folding them in, or
    // another process is writing now. Either way the file is not as left.
    struct stat log {};
    return !statOf(database + QStringLiteral("-wal"), log) || log.st_size == 0;
}

void record(const QString& database)
{
    // Another connection still has the file open: it may write on.
    if (QFile::exists(database + QStringLiteral("-wal")))
        return;
    struct stat st {};
    if (!statOf(database, st))
        return;
    const timespec last = later(st.st_ctim, st.st_mtim) ? st.st_ctim : st.st_mtim;
    struct stat after {};
    if (!waitPast(last) || !statOf(database, after) || describe(after) != describe(st)) {
        forget(database);
        return;
    }
    QSaveFile out(stampFile(database));
    if (!out.open(QIODevice::WriteOnly))
        return;
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.write(describe(st));
    if (!out.commit())
        forget(database);
}

void forget(const QString& database)
{
    QFile::remove(stampFile(database));
}

} // namespace mk::docdb::verifiedStamp
