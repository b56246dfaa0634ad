// Reading a cut share or unshare from what is stored.
#include "store/CutMoves.h"

#include "cloud/docdb/CollectionReference.h"
#include "store/StoreContext.h"

namespace mk::CutMoves {

QCoro::Task<std::optional<bool>> ownTree(StorePaths paths, QString treeId, QString uid)
{
    // An empty uid or an id that is no valid path segment settles the answer without a read.
    if (uid.isEmpty() || !StorePaths::isValidSegment(treeId))
        co_return false;
    const docdb::Result<docdb::DocumentSnapshot> info = co_await paths.sharedProjectMetaDocument(treeId).get();
    // An absent tree reads as refused: the rules let nobody read one.
    if (!info.ok())
        co_return info.error().code == docdb::ErrorCode::permissionDenied ? std::optional<bool>(false) : std::nullopt;
    if (!info->exists())
        co_return false;
    const docdb::Value* owner = info->data().value(QStringLiteral("ownerId"));
    const QString* ownerId = owner ? owner->asString() : nullptr;
    // A missing ownerId, or one that is not a string, means not owned rather than unknown.
    co_return ownerId&&* ownerId == uid;
}

QCoro::Task<bool> midMove(StorePaths paths, Project project, QString uid)
{
    const auto projects = paths.projectsCollection();
    // With no projects collection to ask, the answer is the cautious one.
    if (!projects)
        co_return true;
    if (project.isShared) {
        const docdb::Result<docdb::DocumentSnapshot> record = co_await projects->document(project.id).get();
        if (!record.ok())
            co_return true;
        const docdb::Value* mark = record->exists() ? record->data().value(QLatin1String(kUnsharingField)) : nullptr;
        // Only a failed read counts as mid-move here; a record that is absent, or whose mark is
        // not a boolean true, does not.
        co_return mark && mark->asBool().value_or(false);
    }
    const std::optional<bool> own = co_await ownTree(paths, project.id, uid);
    // An own tree beside a personal project gives true, and so does an unknown answer.
    co_return own.value_or(true);
}

QString refusal(const Project& project)
{
    // Both values go in through one arg() call, so a project name containing "%2" is not filled in
    // a second time.
    return QStringLiteral("%1 can\u2019t be deleted yet: its tasks are still being moved %2. Try again in a moment.")
        .arg(StoreContext::quoted(project.name),
             project.isShared ? QStringLiteral("back to your own tasks") : QStringLiteral("to the shared project"));
}

} // namespace mk::CutMoves
