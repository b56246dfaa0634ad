#include "access/DeleteCurrentUserAccount.h"

#include "access/DataPaths.h"
#include "cloud/docdb/CollectionReference.h"
#include "cloud/docdb/DocumentReference.h"
#include "cloud/docdb/Engine.h"
#include "cloud/docdb/Query.h"
#include "cloud/docdb/WriteBatch.h"
#include "cloud/functions/FunctionsServer.h"

namespace mk::functions {

namespace {

// Well under any batch limit, so one account never makes one huge commit.
constexpr size_t kBatchSize = 400;

} // namespace

QCoro::Task<CallResult> DeleteCurrentUserAccount::run(CallContext context)
{
    docdb::Database& admin = *context.admin;
    const QStringList ids = context.caller.ids();
    if (ids.isEmpty() || ids.first().isEmpty())
        co_return docdb::Error{docdb::ErrorCode::unauthenticated, QStringLiteral("The caller is not signed in.")};

    QStringList paths;
    for (const QString& id : ids) {
        // The caller's own tree, read by its path: the root document and
        // the range of collections below it, never the whole database.
        const docdb::DocumentReference root(&admin, DataPaths::userRoot(id));
        if (!root.path().isDocument() || root.path().segments().size() != 2)
            continue;
        const auto rootSnapshot = co_await root.get();
        if (!rootSnapshot)
            co_return rootSnapshot.error();
        if (rootSnapshot->exists())
            paths << root.path().toString();
        const auto below = admin.engine()->documentPathsUnder(root.path());
        if (!below)
            co_return docdb::Error::internal(QStringLiteral("The database could not be read."));
        for (const QString& path : *below)
            paths << path;
        const QStringList indexCollections{DataPaths::userEmails(), DataPaths::friendCodes()};
        for (const QString& collection : indexCollections) {
            const auto owned = co_await docdb::CollectionReference(&admin, DataPaths::tree(collection))
                                   .whereEqualTo(QStringLiteral("userId"), docdb::Value(id))
                                   .get();
            if (!owned)
                co_return owned.error();
            for (const docdb::DocumentSnapshot& doc : *owned)
                paths << doc.path().toString();
        }
    }
    paths.removeDuplicates();

    for (qsizetype start = 0; start < paths.size(); start += kBatchSize) {
        docdb::WriteBatch batch = admin.batch();
        for (qsizetype i = start; i < std::min<qsizetype>(paths.size(), start + kBatchSize); ++i)
            batch.deleteDocument(admin.document(paths[i]));
        const docdb::Status failure = co_await batch.commit();
        if (failure)
            co_return *failure;
    }
    // Last, once the data is gone: a deletion cut short before this leaves
    // the account to sign in with and ask again.
    if (context.removeSignInAccount)
        for (const QString& id : ids)
            if (const docdb::Status failure = context.removeSignInAccount(id))
                co_return *failure;
    co_return docdb::Map{{QStringLiteral("deleted"), docdb::Value(qint64(paths.size()))}};
}

void DeleteCurrentUserAccount::registerOn(FunctionsServer& server)
{
    server.registerHandler(name, &DeleteCurrentUserAccount::run);
}

} // namespace mk::functions
