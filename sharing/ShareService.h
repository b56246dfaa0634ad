#pragma once

#include "cloud/docdb/Error.h"
#include "models/FriendRequest.h"
#include "models/MKNote.h"
#include "models/MKTask.h"
#include "models/Project.h"
#include "models/TaskTemplate.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace mk {

namespace docdb {
class Database;
class DocumentReference;
class DocumentSnapshot;
class QuerySnapshot;
class WriteBatch;
} // namespace docdb
namespace functions {
class Functions;
}
class FirestoreService;
class AuthAccess;
class Clock;
class DataIdentity;
class DiagnosticLog;
class StorePaths;

// Everything social the app does: the user's public profile (display name,
// friend code, whether requests are welcome), the user directory, and friend
// requests and friendships. Lives on the GUI thread; operations never throw:
// they answer a flag or a value and leave a sentence in shareError() when
// the user must see a failure. Holds no cache: each operation reads the
// signed-in identity and the documents afresh.
//
// Everything written or compared is the data uid (the account's legacy id
// when it has one); the other ids of the account only recognise the caller.
class ShareService : public QObject {
    Q_OBJECT
public:
    struct Services {
        docdb::Database* db = nullptr; // none: nobody is signed in
        functions::Functions* functions = nullptr;
        AuthAccess* auth = nullptr;
        DataIdentity* identity = nullptr; // DataIdentity::shared() when null
        DiagnosticLog* log = nullptr; // DiagnosticLog::shared() when null
        const Clock* clock = nullptr; // the wall clock when null
        // Draws a friend code; generateCode() when null. Tests make clashes.
        std::function<QString()> drawCode;
    };

    explicit ShareService(Services services, QObject* parent = nullptr);
    // A service without a backend: every operation finds nobody signed in.
    explicit ShareService(QObject* parent = nullptr);
    ~ShareService() override;

    const std::optional<QString>& shareError() const { return m_shareError; }
    // Screens clear the sentence before an operation whose failure they show.
    void setShareError(std::optional<QString> sentence);

    // The launch calls this after each sign-in: records the user's e-mail in
    // the lookup index so others can find the user by address.
    virtual QCoro::Task<> storeEmailForLookup();

    // Profile.
    QCoro::Task<std::optional<QString>> getDisplayName();
    QCoro::Task<> saveDisplayName(QString name);
    QCoro::Task<bool> needsDisplayName();
    QCoro::Task<std::optional<QString>> getFriendCode();
    QCoro::Task<QString> generateFriendCode();
    QCoro::Task<bool> getAllowNewFriends();
    QCoro::Task<> setAllowNewFriends(bool allow);

    // Requests and friendships.
    QCoro::Task<bool> sendFriendRequestByEmail(QString email);
    QCoro::Task<bool> sendFriendRequestByCode(QString code);
    QCoro::Task<bool> acceptFriendRequest(FriendRequest request);
    QCoro::Task<> declineFriendRequest(FriendRequest request);
    QCoro::Task<bool> cancelFriendRequest(FriendRequest request);
    QCoro::Task<bool> removeFriend(QString friendshipId);

    // Shared projects. Sharing moves the project's tasks and notes into a
    // shared tree the caller owns; unsharing moves everything back and
    // removes every other member.
    QCoro::Task<bool> shareProject(Project project, FirestoreService& store);
    QCoro::Task<bool> unshareProject(Project project, FirestoreService& store);
    QCoro::Task<bool> unsharePersonalInbox(FirestoreService& store);
    // Shares the user's project-less tasks and notes as the project
    // "inbox_" + data uid, which friends can then be added to.
    QCoro::Task<bool> sharePersonalInbox(FirestoreService& store);
    QCoro::Task<bool> addMemberToProject(QString projectId, QString friendUserId, QString friendName,
                                         std::optional<QString> friendEmail, SharingPermissions permissions);
    QCoro::Task<bool> updateMemberPermissions(QString projectId, QString memberId, SharingPermissions permissions);
    // Removes a member (also oneself); the owner is never removed.
    QCoro::Task<bool> removeMember(QString projectId, QString memberId);
    QCoro::Task<bool> leaveProject(QString projectId);

    // Shared templates stay in the owner's tree; a record beside it carries
    // a copy with the member list, and each member gets a reference.
    QCoro::Task<bool> shareTemplate(TaskTemplate sharedTemplate, FirestoreService& store);
    QCoro::Task<bool> addMemberToTemplate(TaskTemplate sharedTemplate, QString friendUserId, QString friendName,
                                          std::optional<QString> friendEmail, SharingPermissions permissions);
    QCoro::Task<bool> removeMemberFromTemplate(QString sharedTemplateId, QString memberId);
    QCoro::Task<bool> unshareTemplate(TaskTemplate sharedTemplate, FirestoreService& store);

    // Directory queries the request operations are built on; they never
    // write, never set shareError and turn a failed read into a neutral
    // answer.
    struct UserProfile {
        QString name;
        QString email;
        friend bool operator==(const UserProfile&, const UserProfile&) = default;
    };
    QCoro::Task<std::optional<UserProfile>> lookupUserProfile(QString userId);
    QCoro::Task<std::optional<QString>> findUserByEmail(QString email);
    QCoro::Task<bool> areFriends(QString otherUserId);
    QCoro::Task<bool> hasPendingRequest(QString otherUserId);
    QCoro::Task<bool> existingFriendshipExists(QString otherUserId);
    QCoro::Task<bool> targetAllowsNewFriends(QString userId);
    // What a new request records about its recipient: (display name, e-mail).
    QCoro::Task<std::pair<std::optional<QString>, std::optional<QString>>>
    resolvedTargetIdentity(QString userId, std::optional<QString> fallbackEmail);

    // Identity helpers.
    QStringList myUserIds() const;
    bool isCurrentUserRecipient(const FriendRequest& request) const;
    bool isCurrentUserSender(const FriendRequest& request) const;
    static bool emailsMatch(const std::optional<QString>& a, const std::optional<QString>& b);
    // Eight characters drawn uniformly from "23456789ABCDEFGHJKMNPQRSTUVWXYZ"
    // with the system's secure random source.
    static QString generateCode();

    // The sentences shown for failed requests.
    static const QString notSignedInMessage;
    static const QString noEmailMessage;
    static const QString selfByEmailMessage;
    static const QString noAccountMessage;
    static const QString invalidCodeMessage;
    static const QString ownCodeMessage;
    static const QString requestsOffMessage;
    static const QString alreadyFriendsMessage;
    static const QString alreadyPendingMessage;
    static const QString noLongerPendingMessage;
    static const QString notProjectOwnerMessage;
    static const QString ownerCannotBeRemovedMessage;
    static const QString notTemplateOwnerMessage;
    static const QString onlyFriendsMessage;

signals:
    void shareErrorChanged();

private:
    std::optional<QString> effectiveUid() const;
    // The own e-mail as the account says it now, without a refresh.
    std::optional<QString> currentEmail() const;
    QCoro::Task<std::optional<QString>> resolvedCurrentUserEmail();
    QCoro::Task<bool> ensureFreshAuthToken();
    // Who sends a new request: the data uid and the verified own e-mail.
    struct RequestSender {
        QString uid;
        QString email;
    };
    // None, with the sentence set, when nobody is signed in or the e-mail is
    // not confirmed; `operation` names the caller in the log.
    QCoro::Task<std::optional<RequestSender>> requestSender(QString operation);
    // Whether a request to `target` may go out; each refusal sets its
    // sentence. False also when the service went away meanwhile.
    QCoro::Task<bool> targetTakesRequests(QString target);
    QCoro::Task<bool> noTieYet(QString target);
    QCoro::Task<bool> writeNewRequest(QString uid, QString ownEmail, QString targetUid,
                                      std::optional<QString> fallbackEmail, QString failureLog);
    QCoro::Task<QString> mintFriendCode(QString uid);
    // The profile settings of `userId`; none when the read failed (logged as
    // `failureLog`) or the service went away meanwhile.
    QCoro::Task<std::optional<docdb::DocumentSnapshot>> readProfileSettings(QString userId, QString failureLog);
    // Whether `userId` welcomes friend requests; yes unless its settings say no.
    QCoro::Task<bool> readAllowNewFriends(QString userId, QString failureLog);
    QCoro::Task<> deleteSharedInboxLater(QString friendshipId);
    QCoro::Task<bool> commitAcceptance(FriendRequest request, QString uid, QString myName, QString ownEmail,
                                       bool* madeFriendship, QString* friendshipId, docdb::Error* failure);

    // The sentences and log lines of one kind of share, and the project id
    // the moved records take (none: they keep theirs).
    struct TreeMoveTexts {
        QString infoPrefix, infoLog, tasksPrefix, tasksLog, notesPrefix, notesLog, lastPrefix, lastLog;
        std::optional<QString> recordsProjectId;
    };
    // Creates (or resumes) the shared tree `treeId` owned by `uid` and moves
    // the records into it; *existing gets the information of a tree that was
    // already there. Sets shareError on failure.
    // The tasks and notes whose project id `belongs` accepts go along.
    QCoro::Task<bool> moveIntoSharedTree(TreeMoveTexts texts, QString uid, QString treeId, docdb::Map encoded,
                                         SharedProjectMember owner,
                                         std::function<bool(const std::optional<QString>&)> belongs,
                                         FirestoreService& store, std::optional<docdb::Map>* existing);
    // The signed-in user's entry as owner of the new shared tree `treeId`,
    // under the display name ("Unknown" without one). None when nobody is
    // signed in, the id names no document, or the service, the store or the
    // signed-in user changed meanwhile.
    QCoro::Task<std::optional<SharedProjectMember>> newTreeOwner(QString treeId, FirestoreService& store);
    // Commits the batch once it is full; a failure is shown after `prefix`
    // and logged as `line`. False when that failed or the service went away.
    QCoro::Task<bool> makeRoom(docdb::WriteBatch& batch, int& ops, QString prefix, QString line);
    SharedProjectMember ownerMember(const QString& uid, const QString& name) const;
    // A resumed share keeps the members the stored information lists.
    void keepStoredMembers(Project& shared, const std::optional<docdb::Map>& existing) const;

    // The project's reference in a member's own tree.
    docdb::DocumentReference memberProjectRef(const QString& memberId, const QString& projectId) const;
    // What a change of one member of a shared project writes: the shared
    // information, the member's entry beside it and the member's reference.
    struct MemberDocuments;
    MemberDocuments memberDocuments(const QString& projectId, const QString& memberId) const;
    docdb::DocumentReference sharedTemplateMetaRef(const QString& sharedId) const;
    docdb::DocumentReference sharedTemplateMemberRef(const QString& sharedId, const QString& memberId) const;
    docdb::DocumentReference userSharedTemplateRef(const QString& userId, const QString& sharedId) const;

    // Commits a non-empty batch and starts a fresh one.
    QCoro::Task<docdb::Status> commitBatch(docdb::WriteBatch& batch, int& opsInBatch);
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
    QCoro::Task<bool> removeMemberViaFirestore(QString projectId, QString memberId);
    // The function, then the fallback; the caller has just refreshed the
    // token (one refresh serves a group of removals).
    QCoro::Task<bool> removeMemberWithFreshToken(QString projectId, QString memberId);
    QCoro::Task<bool> addMemberViaFirestore(QString projectId, QString memberId, QString displayName,
                                            std::optional<QString> email, SharingPermissions permissions);

    // Awaits a write; a failure goes to `fail`. False when it failed or when
    // the service, or `alsoNeeded` where given, went away meanwhile.
    QCoro::Task<bool> landed(QCoro::Task<docdb::Status> writing, std::function<void(const docdb::Error&)> fail,
                             const QObject* alsoNeeded = nullptr);
    // Refreshes the token first; without a fresh one the user reads "Not
    // signed in".
    QCoro::Task<bool> freshTokenOrRefusal();

    DataIdentity& identity() const;
    // Only with a database.
    const StorePaths& paths() const { return *m_paths; }
    DiagnosticLog& log() const;
    const Clock& clock() const;
    void warn(const QString& message, const docdb::Error& error) const;
    void warn(const QString& message) const;
    void warnAuth(const QString& message, const QString& error = {}) const;
    void info(const QString& message) const;

    Services m_s;
    std::unique_ptr<StorePaths> m_paths;
    std::optional<QString> m_shareError;
};

} // namespace mk
