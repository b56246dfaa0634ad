#pragma once

// What a database client and whatever holds its data (the engine in this
// process, or a server across the network) hand each other: who asks, where
// deliveries go, what a transaction read and where a kept write stands. A
// client needs these and not the engine, so a change to the engine does not
// reach every file that holds a client.

#include "cloud/docdb/Callbacks.h"
#include "cloud/docdb/CallerIdentity.h"
#include "cloud/docdb/DocumentSnapshot.h"
#include "cloud/docdb/Error.h"
#include "cloud/docdb/ResourcePath.h"

#include <QPointer>
#include <atomic>
#include <functional>
#include <optional>

namespace mk::docdb {

// Who is asking: a signed-in caller, or an administrator that bypasses rules.
struct Access {
    std::optional<CallerIdentity> caller;
    bool admin = false;
};

// The engine's view of one client: where its deliveries go and who it acts
// for at the moment of each delivery.
struct ClientLink {
    QPointer<QObject> context;
    std::function<Access()> access;
};

// Set while a listener may still receive deliveries.
struct ListenerFlag {
    std::atomic<bool> active{true};
};

// A document a transaction read, and the version it read.
struct ReadVersion {
    // A read the rules refused: it conflicts once the document becomes
    // readable, and tells nothing while it is not.
    static constexpr qint64 kRefused = -1;
    ResourcePath path;
    qint64 version = 0; // 0 when the document was missing
};

// A client's kept write: applied once, in its device's order.
struct KeptWrite {
    // The device's id, as the server keys it (the user's and the device's).
    QString device;
    qint64 sequence = 0;
    // The device's write it was sent behind; 0: none.
    qint64 after = 0;
    // The device has the answers to all its writes up to here.
    qint64 acknowledged = 0;
    // What the write is (a digest of its content and of a random token the
    // device made with it), and what the write it was sent behind is: an id
    // names the same write only with the same digest. Empty from a client
    // that sends none; such a client's ids are taken on trust.
    QString digest;
    QString afterDigest;
};

// How many of a device's sequences below its acknowledged mark keep their
// records: a copy of the device's queue put back, or running elsewhere with
// its counter behind (a profile copied while its twin writes on), still finds
// its writes known for that long, and the records stay bounded per device.
constexpr qint64 kKeptWriteHistory = 1 << 20;

// What a listener receives, on its client's thread.
using DocumentCallback = std::function<void(const Result<DocumentSnapshot>&)>;
using QueryCallback = std::function<void(const Result<QuerySnapshot>&)>;

} // namespace mk::docdb
