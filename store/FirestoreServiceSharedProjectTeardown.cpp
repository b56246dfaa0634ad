// The owner's deletion of a shared project: its shared tree and every other
// member's reference, stage by stage, going on past failures so one pass
// removes as much as it can.
#include "store/FirestoreService.h"

#include "cloud/docdb/CollectionReference.h"
#include "diagnostics/DiagnosticLog.h"
#include "diagnostics/LoggedError.h"
#include "models/DocumentCodec.h"

#include <QPointer>
#include <set>

namespace mk {

namespace {

LoggedError loggedError(const docdb::Error& error)
{
    return LoggedError{QStringLiteral("mk::docdb::Error"), error.toString()};
}

} // namespace

// Collects the member ids before it deletes the records that hold them, then removes the contents,
// the member records, the other members' references and the meta collection. A failed step is
// recorded and the run goes on; the result is empty when no recorded step failed.
QCoro::Task<std::optional<StoreError>> FirestoreService::deleteOwnedSharedProject(Project project, QString currentUserId)
{
    // The run only reads the database handle and the log, both of which
    // outlive the store.
    docdb::Database* db = &m_db;
    DiagnosticLog* log = &m_log;
    // A copy, because the store and its member may be gone after the first await.
    const StorePaths paths = m_paths;
    const QString pid = project.id;

    QStringList failedSteps;
    std::optional<docdb::Error> lastError;
    std::set<QString> memberIds;
    // Sets lastError with every step it appends, so a non-empty failedSteps guarantees the error
    // that the summary at the end dereferences.
    auto record = [&](const QString& step, const docdb::Error& error) {
        failedSteps.append(step);
        lastError = error;
        log->add(DiagnosticLog::Level::Warn, QStringLiteral("persist"),
                 QStringLiteral("deleteOwnedSharedProject ") + step + QStringLiteral(" failed (attempting remaining steps)"),
                 loggedError(error));
    };
    // Ids come from documents other members can write; only a plain path
    // segment may name a user's tree.
    auto addMember = [&](const QString& id) {
        // An empty id is dropped silently. It merely means that a source had nothing to offer.
        if (id.isEmpty())
            return;
        if (!StorePaths::isValidSegment(id)) {
            log->add(DiagnosticLog::Level::Warn, QStringLiteral("persist"),
                     QStringLiteral("deleteOwnedSharedProject skipped a member id that is not a path segment"));
            return;
        }
        memberIds.insert(id);
    };

    // Read up front, while the tree is still whole. If the read fails, the ids from the project
    // and the meta document still count.
    const docdb::CollectionReference membersCollection = paths.sharedProjectCollection(pid, QStringLiteral("members"));
    std::vector<docdb::DocumentSnapshot> memberDocuments;
    if (auto read = co_await membersCollection.get(); read.ok())
        memberDocuments = read->documents();
    else
        record(QStringLiteral("member list read"), read.error());

    // A failed read here is logged but not recorded, so on its own it does not make the deletion
    // fail; the ids then come from the other two sources.
    std::optional<docdb::DocumentSnapshot> info;
    if (auto read = co_await paths.sharedProjectMetaDocument(pid).get(); read.ok())
        info = *read;
    else
        log->add(DiagnosticLog::Level::Warn, QStringLiteral("persist"),
                 QStringLiteral("deleteOwnedSharedProject metaDoc read failed; proceeding"), loggedError(read.error()));

    // Pairs a collection name with the step name used in the log and in the error text. The
    // members and meta collections are not listed because they are removed further down, after
    // their ids have been used.
    const std::pair<const char*, const char*> contents[] = {
        {"tasks", "shared tasks delete"},
        {"notes", "shared notes delete"},
        {"templates", "shared templates delete"},
        {"activity", "shared activity delete"},
    };
    for (const auto& [collection, step] : contents)
        if (docdb::Status status = co_await deleteDocuments(paths.sharedProjectCollection(pid, QString::fromLatin1(collection))))
            record(QString::fromLatin1(step), *status);

    // Three sources are joined, as one of them may lack a member another knows. If the project
    // lists a and b, the meta document b and c, and the member records d, the set holds a, b, c
    // and d, each once.
    for (const QString& id : project.memberIds.value_or(QStringList{}))
        addMember(id);
    if (info && info->exists())
        for (const QString& id : doc::stringList(info->value(QStringLiteral("memberIds"))).value_or(QStringList{}))
            addMember(id);

    for (const docdb::DocumentSnapshot& document : memberDocuments) {
        // The userId field is preferred and the document id is the fallback. A field " u7 " gives
        // "u7"; a missing, blank or non-string field gives the trimmed document id.
        QString id;
        if (const docdb::Value* v = document.value(QStringLiteral("userId")))
            if (const QString* s = v->asString())
                id = s->trimmed();
        if (id.isEmpty())
            id = document.id().trimmed();
        addMember(id);
        if (docdb::Status status = co_await docdb::DocumentReference(db, document.path()).deleteDocument())
            record(QStringLiteral("member record delete"), *status);
    }

    for (const QString& memberId : memberIds) {
        // The owner's own reference is left to deleteProject, which removes it as its last step
        // once this teardown has succeeded.
        if (memberId == currentUserId)
            continue;
        // Addresses mk_users/<memberId>/projects/<pid>. The member id becomes a path segment here,
        // which is why addMember filters the ids first.
        const docdb::DocumentReference reference(
            db, docdb::ResourcePath::root().collection(QStringLiteral("mk_users")).document(memberId)
                    .collection(QStringLiteral("projects")).document(pid));
        if (docdb::Status status = co_await reference.deleteDocument())
            record(QStringLiteral("member project reference delete"), *status);
    }

    // The meta record goes last, so a run cut off earlier leaves its member id list for the next
    // attempt.
    if (docdb::Status status = co_await deleteDocuments(paths.sharedProjectCollection(pid, QStringLiteral("meta"))))
        record(QStringLiteral("shared project record delete"), *status);

    if (failedSteps.isEmpty())
        co_return std::nullopt;
    // The set drops repeats and sorts. Two failed member records and a failed notes deletion read
    // as "member record delete, shared notes delete".
    const std::set<QString> unique(failedSteps.begin(), failedSteps.end());
    const QStringList distinct(unique.begin(), unique.end());
    const QString steps = distinct.join(QStringLiteral(", "));
    log->add(DiagnosticLog::Level::Error, QStringLiteral("persist"), QStringLiteral("deleteOwnedSharedProject incomplete: ") + steps,
             loggedError(*lastError));
    // Returning an error makes deleteProject stop before the project document, so the owner still
    // has the project to try again with.
    co_return StoreError::deleteProject(5, QStringLiteral("The shared project couldn't be fully deleted (") + steps
                                               + QStringLiteral("). Other members may still see it. Please try again."));
}

} // namespace mk
