#pragma once

namespace mk::docdb {

// What opening a database file checks before anything is written to it.
enum class OpenCheck {
    // The full integrity check, every time: for a file anyone may hand us,
    // such as a copy or a server's file.
    always,
    // The full check unless the file is unchanged since a session that found
    // it whole closed it cleanly (see VerifiedStamp.h): for the database a
    // program keeps as its own, whose every launch would read every page.
    whenChanged,
};

} // namespace mk::docdb
