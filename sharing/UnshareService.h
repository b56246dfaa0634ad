#pragma once

#include "models/Project.h"
#include "sharing/ShareDomain.h"

#include <QList>
#include <vector>

namespace mk {

namespace docdb {
class QuerySnapshot;
}
class FirestoreService;
class MembershipService;

// Turning a shared project, or the shared Inbox, back into the owner's own:
// everything moves back and every other member is removed.
class UnshareService : public ShareDomain {
public:
    UnshareService(ShareContext& context, MembershipService& membership);

    QCoro::Task<bool> unshareProject(Project project, FirestoreService& store);
    QCoro::Task<bool> unsharePersonalInbox(FirestoreService& store);
    // Finishes every unshare of the signed-in user that was cut short: its
    // record among `records` still carries the mark written before the first
    // batch.
    QCoro::Task<> resumeCutUnshares(QList<StoredProject> records, FirestoreService& store);

    // The field of the user's project record that says its records are on
    // their way home; readers that do not know it ignore it.
    static const char* const kMovingHomeField;

private:
    QCoro::Task<docdb::Status> migrateSharedToPersonal(QString projectId, std::optional<QString> personalProjectId,
                                                       bool isInbox, FirestoreService* store, QString label);
    // The named collections of a shared tree, read in order; stops at the
    // first failure, or when the service or `alsoNeeded` went away.
    QCoro::Task<docdb::Result<std::vector<docdb::QuerySnapshot>>>
    listSharedCollections(QString projectId, QStringList names, const QObject* alsoNeeded);
    // One write of a long run: what it adds to a batch, how many writes that
    // is, and how the failure of the batch it finds full reads.
    struct BatchedWrite {
        std::function<void(docdb::WriteBatch&)> add;
        int count = 1;
        std::function<docdb::Error(const docdb::Error&)> failure;
    };
    // Writes the run in batches below the database's limit; the last
    // batch's failure reads as `lastFailure` makes it. Stops when the
    // service or `alsoNeeded` went away.
    QCoro::Task<docdb::Status> writeInBatches(QList<BatchedWrite> writes,
                                              std::function<docdb::Error(const docdb::Error&)> lastFailure,
                                              const QObject* alsoNeeded);

    MembershipService& m_membership;
};

} // namespace mk
