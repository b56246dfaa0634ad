#pragma once

#include "models/Project.h"
#include "sharing/ShareDomain.h"

#include <functional>

namespace mk {

class FirestoreService;
class ProfileService;

// Turning a personal project, or the user's Inbox, into a shared project:
// the shared tree the caller owns and the move of the records into it.
//
// The move goes in batches, each deleting the user's copies of the records
// it sets in the tree (the server tells members of a move by that shape), and
// the user's record is marked shared only after the last one. So a move cut
// short (the app killed, the disk gone) is known from what is stored: a tree
// of the user's own under a project id whose record is not marked shared, or,
// for the Inbox, no record at all.
//
// Invariant: a share or unshare that was cut short is found from what is
// stored and finished as soon as the user's data is open again, so no project
// stays split between the user's records and its tree, where its screens and
// its deletion would see only part of its tasks.
class ProjectSharingService : public ShareDomain {
public:
    ProjectSharingService(ShareContext& context, ProfileService& profile);

    // Finishes every share of the signed-in user that was cut short, judged
    // from the user's stored project `records` and the trees they name.
    QCoro::Task<> resumeCutShares(QList<StoredProject> records, FirestoreService& store);

    QCoro::Task<bool> shareProject(Project project, FirestoreService& store);
    // Shares the user's project-less tasks and notes as the project
    // "inbox_" + data uid, which friends can then be added to.
    QCoro::Task<bool> sharePersonalInbox(FirestoreService& store);

    static const QString notProjectOwnerMessage;

private:
    // A shared project, the Inbox included, takes at most this many members.
    static constexpr qint64 kMemberLimit = 10;

    // The sentences and log lines of one kind of share, and the project id
    // the moved records take (none: they keep theirs).
    struct TreeMoveTexts {
        QString infoPrefix, infoLog, tasksPrefix, tasksLog, notesPrefix, notesLog, lastPrefix, lastLog;
        std::optional<QString> recordsProjectId;
    };
    // Creates (or resumes) the shared tree `treeId` owned by `uid` and moves
    // the records into it; *existing gets the information of a tree that was
    // already there. Sets the sentence on failure.
    // The stored tasks and notes whose project id `belongs` accepts go along;
    // with `sourceProjectId`, only those naming it are read.
    QCoro::Task<bool> moveIntoSharedTree(TreeMoveTexts texts, QString uid, QString treeId, docdb::Map encoded,
                                         SharedProjectMember owner,
                                         std::function<bool(const std::optional<QString>&)> belongs,
                                         std::optional<QString> sourceProjectId, FirestoreService& store,
                                         std::optional<docdb::Map>* existing);
    // The signed-in user's entry as owner of the new shared tree `treeId`,
    // under the display name ("Unknown" without one). None when nobody is
    // signed in, the id names no document, or the service, the store or the
    // signed-in user changed meanwhile.
    QCoro::Task<std::optional<SharedProjectMember>> newTreeOwner(QString treeId, FirestoreService& store);
    // Commits the batch once it is full; a failure is shown after `prefix`
    // and logged as `line`. False when that failed or the service went away.
    QCoro::Task<bool> makeRoom(docdb::WriteBatch& batch, int& ops, QString prefix, QString line);
    // Whether the tree `treeId` exists and the signed-in user owns it.
    QCoro::Task<bool> ownTreeExists(QString treeId);
    // A resumed share keeps the members the stored information lists.
    void keepStoredMembers(Project& shared, const std::optional<docdb::Map>& existing) const;

    ProfileService& m_profile;
};

} // namespace mk
