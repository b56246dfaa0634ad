#pragma once

#include "cloud/docdb/Error.h"
#include "cloud/docdb/Value.h"
#include "models/Project.h"
#include "sharing/ShareContext.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>

namespace mk {

namespace docdb {
class WriteBatch;
}
class FirestoreService;

// What each sharing service is built on: the shared context and the steps
// every operation takes the same way (a fresh token, a write that must land,
// a batch committed and started afresh). Operations never throw: they answer
// a flag or a value and leave a sentence in the context when the user must
// see a failure. After each await a service checks that it is still there
// before it touches itself again.
class ShareDomain : public QObject {
public:
    explicit ShareDomain(ShareContext& context) : m_context(context), m_s(context.backend()) {}

    // A project record of the signed-in user as stored (its id set), with
    // the fields as they are, those the model does not know included.
    struct StoredProject {
        Project project;
        docdb::Map data;
    };
    // The signed-in user's project records as stored, read afresh. None when
    // nobody is signed in, the read failed, or the service, the store or the
    // signed-in user changed meanwhile.
    QCoro::Task<std::optional<QList<StoredProject>>> storedProjects(FirestoreService& store);

protected:
    // Below the database's 500 writes per batch, with room for the owner's entry.
    static constexpr int kBatchThreshold = 490;

    ShareContext& context() const { return m_context; }

    const std::optional<QString>& shareError() const { return m_context.shareError(); }
    void setShareError(std::optional<QString> sentence) { m_context.setShareError(std::move(sentence)); }
    std::optional<QString> effectiveUid() const { return m_context.effectiveUid(); }
    QStringList myUserIds() const { return m_context.myUserIds(); }
    std::optional<QString> currentEmail() const { return m_context.currentEmail(); }
    bool isCurrentUserRecipient(const FriendRequest& r) const { return m_context.isCurrentUserRecipient(r); }
    bool isCurrentUserSender(const FriendRequest& r) const { return m_context.isCurrentUserSender(r); }
    SharedProjectMember ownerMember(const QString& uid, const QString& name) const
    {
        return m_context.ownerMember(uid, name);
    }
    DataIdentity& identity() const { return m_context.identity(); }
    const StorePaths& paths() const { return m_context.paths(); }
    const Clock& clock() const { return m_context.clock(); }
    void warn(const QString& message, const docdb::Error& error) const { m_context.warn(message, error); }
    void warn(const QString& message) const { m_context.warn(message); }
    void warnAuth(const QString& message, const QString& error = {}) const { m_context.warnAuth(message, error); }
    void info(const QString& message) const { m_context.info(message); }

    // The own e-mail, resolved by the identity when the account has none.
    QCoro::Task<std::optional<QString>> resolvedCurrentUserEmail();
    QCoro::Task<bool> ensureFreshAuthToken();
    // Refreshes the token first; without a fresh one the user reads "Not
    // signed in".
    QCoro::Task<bool> freshTokenOrRefusal();
    // Awaits a write; a failure goes to `fail`. False when it failed or when
    // the service, or `alsoNeeded` where given, went away meanwhile.
    QCoro::Task<bool> landed(QCoro::Task<docdb::Status> writing, std::function<void(const docdb::Error&)> fail,
                             const QObject* alsoNeeded = nullptr);
    // Commits a non-empty batch and starts a fresh one; when the service
    // went away meanwhile it answers `cancelled` and starts none.
    QCoro::Task<docdb::Status> commitBatch(docdb::WriteBatch& batch, int& opsInBatch);

private:
    ShareContext& m_context;

protected:
    const ShareBackend& m_s;
};

} // namespace mk
