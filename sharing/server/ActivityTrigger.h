#pragma once

#include "cloud/docdb/Engine.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <optional>
#include <vector>

namespace mk {

namespace docdb {
class Database;
}
namespace functions {
class FunctionsServer;
}

// The server side of a shared project's activity feed. Events are written
// here only, with administrator rights, so no client can forge or skip one:
// after each client commit into a shared tree one event per changed task
// (added, completed, uncompleted, deleted, assigned or edited) and one per
// membership change of the project's information (joined, left, removed,
// role changed), with the committing user as actor. The membership
// functions write the events of their own changes in their transaction
// (membershipEvents()).
class ActivityTrigger {
public:
    ActivityTrigger() = delete;

    // A task of a shared project, or a shared project's information.
    static bool wants(const docdb::ResourcePath& path);
    // The events of one client commit, written where the project still
    // exists.
    static QCoro::Task<> run(docdb::Database& admin, docdb::CommitNotice notice);

    // The event documents one project's changes make. `ownerId` is the
    // project's owner; `actor` the caller who committed them.
    struct Actor {
        QString id;
        QString name;
        QStringList ids; // every id the caller may act as
    };
    static std::vector<docdb::Map> eventsFor(const QString& projectId, const QString& ownerId, const Actor& actor,
                                             const std::vector<docdb::CommittedChange>& changes, Timestamp at);
    // The caller as actor, named by its profile settings ("Unknown" when they
    // name nobody).
    static Actor actorOf(const docdb::CallerIdentity& caller, const std::optional<docdb::Map>& profileSettings);
    // The events of a change to a project's information that a function
    // makes itself, for writing in the function's own transaction.
    static std::vector<docdb::Map> membershipEvents(const QString& projectId, const Actor& actor,
                                                    const docdb::Map& before, const docdb::Map& after, Timestamp at);

    static void registerOn(functions::FunctionsServer& server);
};

} // namespace mk
