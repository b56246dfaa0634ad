#pragma once

namespace mk::docdb {

// How the remote client watches its connection and paces what it tries
// again. The defaults are the app's; tests shorten or lengthen them to reach
// a case without waiting for it.
struct RemoteTiming {
    // A kept write the server could not take for now ("unavailable": its
    // database is away) is tried again after this, doubling up to
    // longestWritePauseMs: never so long that an edit waits for more than
    // that once the server takes writes again. A write made meanwhile ends
    // the pause at once.
    int firstWritePauseMs = 250;
    int longestWritePauseMs = 1000;
    // The connection is asked for a sign of life (a ping) this often while
    // open; one that has said nothing for silentAfterMs (no answer, no
    // delivery, no pong) is given up and opened again.
    int pingEveryMs = 3000;
    int silentAfterMs = 9000;
    // An opening that has not become a connection by then is given up.
    int openWithinMs = 10'000;
};

} // namespace mk::docdb
