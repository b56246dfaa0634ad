/*
 * Puts a shim between SQLite and its default file system. The constructor copies the default VFS,
 * replaces the copy's open call and registers the copy as the default; the destructor makes the
 * real one the default again. Opening a file places a small header before the real file object,
 * and SQLite's later calls on that file arrive through a shared method table that unwraps the
 * header and forwards them. Writes, truncations and opens consult the mode first. Mode, VFS copy
 * and method table are globals of the process, so only one instance may live at a time.
 */
#include "testkit/cloud/docdb/FullDiskVfs.h"

#include <atomic>
#include <cstring>
#include <sqlite3.h>

namespace mk::docdb::testkit {

namespace {

std::atomic<FullDiskVfs::Mode> mode{FullDiskVfs::Mode::working};
sqlite3_vfs* real = nullptr;
sqlite3_vfs shim;
// One table serves the files opened through the shim, because what differs between them sits in
// each header's `inner`.
sqlite3_io_methods methods;
bool methodsMade = false;

// The real file follows this header in the same allocation.
struct ShimFile {
    // Has to stay the first member: SQLite only knows the sqlite3_file at the start of the
    // allocation, and shimOf() casts that pointer back to the header.
    sqlite3_file base;
    // The real file's own methods: the real file system picks them per file.
    const sqlite3_io_methods* inner;
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

ShimFile* shimOf(sqlite3_file* f)
{
    return reinterpret_cast<ShimFile*>(f);
}

const sqlite3_io_methods* innerOf(sqlite3_file* f)
{
    return shimOf(f)->inner;
}

// What a write fails with in the modes that let files open.
int writeFailure()
{
    // Callers have already ruled out `working`. A file opened before a switch to `cannotOpen` or
    // `fullAtOpen` therefore fails its writes with SQLITE_FULL too.
    return mode == FullDiskVfs::Mode::readOnly ? SQLITE_READONLY : SQLITE_FULL;
}

int shimWrite(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset)
{
    // There is no check of the file's kind, so writes to journals and WAL files fail just like
    // those to the database itself.
    if (mode != FullDiskVfs::Mode::working)
        return writeFailure();
    return innerOf(f)->xWrite(shimOf(f)->real(), data, amount, offset);
}

int shimTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    if (mode != FullDiskVfs::Mode::working)
        return writeFailure();
    return innerOf(f)->xTruncate(shimOf(f)->real(), size);
}

int shimClose(sqlite3_file* f)
{
    // Closes the real file only; the memory around it belongs to SQLite, which allocated it.
    return innerOf(f)->xClose(shimOf(f)->real());
}

int shimOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
    // Only main database files are refused. Journals, WAL and temporary files still reach the real
    // open.
    if ((mode == FullDiskVfs::Mode::cannotOpen || mode == FullDiskVfs::Mode::fullAtOpen) &&
        (flags & SQLITE_OPEN_MAIN_DB)) {
        // SQLite closes a file whose open failed only when it has methods.
        f->pMethods = nullptr;
        return mode == FullDiskVfs::Mode::cannotOpen ? SQLITE_CANTOPEN : SQLITE_FULL;
    }
    // Opens the database read-only instead of refusing it, so reads keep working. For example,
    // READWRITE | CREATE | MAIN_DB (0x106) becomes READONLY | MAIN_DB (0x101). CREATE has to go as
    // well, since SQLite allows it only together with READWRITE.
    if (mode == FullDiskVfs::Mode::readOnly && (flags & SQLITE_OPEN_MAIN_DB) && (flags & SQLITE_OPEN_READWRITE))
        flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
    ShimFile* file = shimOf(f);
    std::memset(file, 0, sizeof(ShimFile));
    const int rc = real->xOpen(real, name, file->real(), flags, outFlags);
    // Tests the methods and not `rc`: a failed open may still leave methods set, and SQLite then
    // calls xClose, which has to find `inner` filled in. Without methods the zeroed header tells
    // SQLite there is nothing to close.
    if (file->real()->pMethods) {
        file->inner = file->real()->pMethods;
        if (!methodsMade) {
            methodsMade = true;
            // The copy carries over iVersion, which tells SQLite which of the later methods exist.
            // The function pointers must then all be replaced, as a real method left in place
            // would take the shim header for its own file object.
            methods = *file->inner;
            methods.xWrite = shimWrite;
            methods.xTruncate = shimTruncate;
            methods.xClose = shimClose;
            // Shared memory and the rest pass straight to the real file.
            methods.xShmMap = [](sqlite3_file* g, int a, int b, int c, void volatile** d) {
                return innerOf(g)->xShmMap(shimOf(g)->real(), a, b, c, d);
            };
            methods.xShmLock = [](sqlite3_file* g, int a, int b, int c) {
                return innerOf(g)->xShmLock(shimOf(g)->real(), a, b, c);
            };
            methods.xShmBarrier = [](sqlite3_file* g) { innerOf(g)->xShmBarrier(shimOf(g)->real()); };
            methods.xShmUnmap = [](sqlite3_file* g, int a) { return innerOf(g)->xShmUnmap(shimOf(g)->real(), a); };
            methods.xRead = [](sqlite3_file* g, void* a, int b, sqlite3_int64 c) {
                return innerOf(g)->xRead(shimOf(g)->real(), a, b, c);
            };
            methods.xSync = [](sqlite3_file* g, int a) { return innerOf(g)->xSync(shimOf(g)->real(), a); };
            methods.xFileSize = [](sqlite3_file* g, sqlite3_int64* a) {
                return innerOf(g)->xFileSize(shimOf(g)->real(), a);
            };
            methods.xLock = [](sqlite3_file* g, int a) { return innerOf(g)->xLock(shimOf(g)->real(), a); };
            methods.xUnlock = [](sqlite3_file* g, int a) { return innerOf(g)->xUnlock(shimOf(g)->real(), a); };
            methods.xCheckReservedLock = [](sqlite3_file* g, int* a) {
                return innerOf(g)->xCheckReservedLock(shimOf(g)->real(), a);
            };
            methods.xFileControl = [](sqlite3_file* g, int a, void* b) {
                return innerOf(g)->xFileControl(shimOf(g)->real(), a, b);
            };
            methods.xSectorSize = [](sqlite3_file* g) { return innerOf(g)->xSectorSize(shimOf(g)->real()); };
            methods.xDeviceCharacteristics = [](sqlite3_file* g) {
                return innerOf(g)->xDeviceCharacteristics(shimOf(g)->real());
            };
            methods.xFetch = [](sqlite3_file* g, sqlite3_int64 a, int b, void** c) {
                return innerOf(g)->xFetch(shimOf(g)->real(), a, b, c);
            };
            methods.xUnfetch = [](sqlite3_file* g, sqlite3_int64 a, void* b) {
                return innerOf(g)->xUnfetch(shimOf(g)->real(), a, b);
            };
        }
        file->base.pMethods = &methods;
    }
    return rc;
}

} // namespace

FullDiskVfs::FullDiskVfs()
{
    mode = Mode::working;
    // Must come before the registration below, after which the default would be the shim itself.
    real = sqlite3_vfs_find(nullptr);
    // Makes the first open under this instance build the method table afresh from the file system
    // found above.
    methodsMade = false;
    shim = *real;
    shim.zName = "mk-full-disk";
    // SQLite allocates this many bytes per file. With a 16-byte header and a real file of 120
    // bytes, say, it allocates 136, and the real file begins at byte 16.
    shim.szOsFile = int(sizeof(ShimFile)) + real->szOsFile;
    shim.xOpen = shimOpen;
    shim.pNext = nullptr;
    sqlite3_vfs_register(&shim, 1);
}

FullDiskVfs::~FullDiskVfs()
{
    sqlite3_vfs_unregister(&shim);
    // Registering a VFS again is allowed and, with 1, makes it the default whatever else was
    // registered meanwhile.
    sqlite3_vfs_register(real, 1);
    mode = Mode::working;
}

void FullDiskVfs::setMode(Mode m)
{
    // Files already open notice the change at their next write or truncation, while the open-time
    // modes affect only later opens.
    mode = m;
}

} // namespace mk::docdb::testkit
