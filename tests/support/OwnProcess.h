#pragma once

namespace mk::test {

// For a test whose libraries keep process-wide state of what it sets up (the
// session bus the D-Bus and keyring libraries connect to on first use, and
// keep for the life of the process): true where the test may go on, in a
// process that runs it alone (CTest runs each test so, and so does the
// child below).
//
// Where it shares its process with other tests (a run of several tests, in
// any order), the test is run again in a child process of its own, with
// the same program and only this test; what the child says goes to this
// test's output, a child that fails fails this test, and false is returned:
// the caller skips the test here (GTEST_SKIP), its verdict given.
//
// Invariant: such a test decides the same way whatever ran before it in
// the process, because nothing ran before it where it decides.
bool runsInAProcessOfItsOwn();

} // namespace mk::test
