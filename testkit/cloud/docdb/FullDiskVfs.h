#pragma once

namespace mk::docdb::testkit {

// A SQLite file system over the real one whose writes can be made to fail
// as a full disk fails them (SQLITE_FULL), or as a read-only one does
// (SQLITE_READONLY on opening for writing), or whose database files cannot
// be opened at all for now (`cannotOpen`: SQLITE_CANTOPEN, as when there is
// no room even to open them; `fullAtOpen`: SQLITE_FULL). While it lives it
// is SQLite's default, so every database opened meanwhile goes through it.
class FullDiskVfs {
public:
    enum class Mode { working, full, readOnly, cannotOpen, fullAtOpen };

    FullDiskVfs();
    ~FullDiskVfs();
    FullDiskVfs(const FullDiskVfs&) = delete;
    FullDiskVfs& operator=(const FullDiskVfs&) = delete;

    void setMode(Mode mode);
};

} // namespace mk::docdb::testkit
