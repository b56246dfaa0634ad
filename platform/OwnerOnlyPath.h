#pragma once

#include <QString>

namespace mk {

// The user's settings, secrets and data are theirs alone: an existing folder
// is narrowed to 0700 and an existing file to 0600 when its group or others
// have any access. Each start calls this, so a folder made looser earlier (by
// hand, an older build, a restore from backup) is narrowed again. A missing
// path or a symbolic link is left alone (a link's target is not ours to
// change). False only when a narrowing was due and failed.
bool narrowToOwner(const QString& path);

} // namespace mk
