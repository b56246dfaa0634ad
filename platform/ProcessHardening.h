#pragma once

#include <QString>
#include <optional>

namespace mk {

// Keeps the secrets in this process's memory (tokens, the device key, a
// password being typed) out of files and out of other processes' reach:
// no core file is written when it crashes (RLIMIT_CORE 0, soft and hard), and
// the process is not dumpable (PR_SET_DUMPABLE 0), so another process of the
// same user can neither attach to it nor read its memory through /proc, and
// the system's crash handler gets no image of it. A debugger started with
// the program still works. Call first thing in main(), before any secret is
// read; what could not be done, if anything.
//
// Invariant: from the call on, no core image of the process is written and
// no unprivileged process can read its memory.
std::optional<QString> keepMemoryToThisProcess();

} // namespace mk
