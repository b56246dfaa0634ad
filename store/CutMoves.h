#pragma once

#include "models/Project.h"
#include "store/StorePaths.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace mk {

// How a share or unshare cut short (the app killed between its batches) is
// read from what is stored, for every layer that must not act on a project
// split between the user's own tree and its shared tree.
//
// Invariant: one rule, read from what is stored at the moment of asking,
// decides whether a project is in the middle of a move, so the deletion (to
// Trash or for good) and the launch's resume never disagree about it; a
// read that cannot tell counts as "in the middle".
namespace CutMoves {

// The field an unshare sets on the user's own record of the project before
// it moves the first task home; the end of the unshare takes it.
inline constexpr const char* kUnsharingField = "unsharing";
// The field a share sets on the user's own record of the project with its
// first batch; the record marked shared at the end is written without it.
inline constexpr const char* kSharingField = "sharing";

// Whether the shared tree `treeId` exists and `uid` owns it; none when the
// read failed for another reason than an absent tree.
QCoro::Task<std::optional<bool>> ownTree(StorePaths paths, QString treeId, QString uid);

// Whether the project's tasks are on their way between the two places (or it
// cannot be told): for a personal project an own shared tree beside a record
// not marked shared; for a shared one a record still carrying the unshare's
// mark. A share's own mark is not needed here: a cut share always leaves
// its tree, and one cut by an older build has no mark.
QCoro::Task<bool> midMove(StorePaths paths, Project project, QString uid);

// The sentence a change refused while the project is mid-move is told with.
QString refusal(const Project& project);

} // namespace CutMoves

} // namespace mk
