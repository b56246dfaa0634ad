#pragma once

#include <QString>

namespace mk {

// Why the folder that holds the user's data takes no writes, in words a
// user can act on, with the folder's place.
class DataFolderState {
public:
    enum class Condition { full, readOnly, unwritable };

    // The folder the app keeps its data in; set once at start-up.
    static void setFolder(const QString& folder);
    static QString folder();

    // Looks at the folder now: a read-only file system, a disk with no room
    // left, or neither (some other reason the write failed).
    static Condition condition(const QString& folder);
    // "the disk that holds “…” is full", "the folder “…” is read-only" or
    // "the folder “…” cannot be written to".
    static QString describe(const QString& folder);
    static QString describe() { return describe(folder()); }
    // What to do about it, as the start of a sentence: "Free some space on
    // that disk", "Make the folder writable" or "Check that the folder can
    // be written to".
    static QString remedy(const QString& folder);
};

} // namespace mk
