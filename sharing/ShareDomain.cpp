// The steps every sharing operation takes the same way.
#include "sharing/ShareDomain.h"

#include "cloud/docdb/CollectionReference.h"
#include "cloud/docdb/Database.h"
#include "cloud/docdb/Query.h"
#include "cloud/docdb/WriteBatch.h"
#include "store/AuthAccess.h"
#include "store/DataIdentity.h"
#include "store/FirestoreService.h"
#include "store/StorePaths.h"

#include <QPointer>

namespace mk {

// Wraps the awaits that sharing operations have in common: finding the user's address, refreshing
// the token, landing a write, committing a batch and reading the stored projects. They hold a
// QPointer to the service across the await and give an empty or false answer, or for a batch an
// error, when it has gone. The address is first looked up without waiting; only when that gives
// none is the identity resolved and the lookup repeated.
QCoro::Task<std::optional<QString>> ShareDomain::resolvedCurrentUserEmail()
{
    if (auto email = currentEmail())
        co_return email;
    if (!m_s.db)
        co_return std::nullopt;
    QPointer<ShareDomain> self(this);
    QCoro::Task<std::optional<QString>> resolving = identity().resolve(true);
    co_await std::move(resolving);
    if (!self)
        co_return std::nullopt;
    co_return currentEmail();
}

QCoro::Task<bool> ShareDomain::ensureFreshAuthToken()
{
    const auto user = m_s.auth ? m_s.auth->currentUser() : std::nullopt;
    if (!user) {
        warnAuth(QStringLiteral("ensureFreshAuthToken: no current Firebase user; returning false"));
        co_return false;
    }
    QPointer<ShareDomain> self(this);
    // The user came from m_s.auth, so the pointer is not null here. Passing true forces a refresh
    // of the token.
    QCoro::Task<auth::AuthResult<auth::IDTokenResult>> refreshing = m_s.auth->idTokenResult(true);
    const auto token = co_await std::move(refreshing);
    if (!self)
        co_return false;
    if (!token.ok()) {
        warnAuth(QStringLiteral("Firebase ID token force-refresh failed; returning false"), token.error().toString());
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> ShareDomain::landed(QCoro::Task<docdb::Status> writing, std::function<void(const docdb::Error&)> fail,
                                      const QObject* alsoNeeded)
{
    QPointer<ShareDomain> self(this);
    const QPointer<const QObject> other(alsoNeeded);
    const docdb::Status failure = co_await std::move(writing);
    // other is null both when no object was named and when the named one is gone, so alsoNeeded
    // tells the two apart. A write that landed still gives false here.
    if (!self || (alsoNeeded && !other))
        co_return false;
    if (failure) {
        fail(*failure);
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> ShareDomain::freshTokenOrRefusal()
{
    QPointer<ShareDomain> self(this);
    QCoro::Task<bool> refreshing = ensureFreshAuthToken();
    const bool fresh = co_await std::move(refreshing);
    if (!self)
        co_return false;
    if (!fresh)
        setShareError(QStringLiteral("Not signed in"));
    co_return fresh;
}

// Success hands the caller a fresh batch and a zero counter through the references; after a failed
// commit both stay as they were. With no operations it succeeds without a commit.
QCoro::Task<docdb::Status> ShareDomain::commitBatch(docdb::WriteBatch& batch, int& opsInBatch)
{
    if (opsInBatch < 1)
        co_return std::nullopt;
    QPointer<ShareDomain> self(this);
    QCoro::Task<docdb::Status> committing = batch.commit();
    const docdb::Status failure = co_await std::move(committing);
    if (failure)
        co_return failure;
    // A long share commits batch after batch: the user may sign out or close
    // the window meanwhile, and nothing of a service that went may be
    // touched. Its caller finds it gone too and stops.
    if (!self)
        co_return docdb::Error{docdb::ErrorCode::cancelled, QStringLiteral("The sharing service has closed.")};
    batch = m_s.db->batch();
    opsInBatch = 0;
    co_return std::nullopt;
}

// None means the projects could not be read or the user changed meanwhile; an empty list means the
// read worked and no document parsed as a project.
QCoro::Task<std::optional<QList<ShareDomain::StoredProject>>> ShareDomain::storedProjects(FirestoreService& store)
{
    const auto uid = effectiveUid();
    const auto projects = store.paths().projectsCollection();
    if (!uid || !projects)
        co_return std::nullopt;
    QPointer<ShareDomain> self(this);
    QPointer<FirestoreService> storeAlive(&store);
    QCoro::Task<docdb::Result<docdb::QuerySnapshot>> reading = projects->get();
    const auto records = co_await std::move(reading);
    if (!self || !storeAlive || !records.ok() || effectiveUid() != uid)
        co_return std::nullopt;
    QList<StoredProject> out;
    for (const docdb::DocumentSnapshot& doc : records->documents())
        if (auto p = Project::from(doc.data(), clock())) {
            // The document's id replaces whatever id its fields gave, so the project names the
            // document it was read from.
            p->id = doc.id();
            out.append({*p, doc.data()});
        }
    co_return out;
}

} // namespace mk
