/*
 * Takes group and other access away from an existing path.
 */
#include "platform/OwnerOnlyPath.h"

#include <QFile>

#include <sys/stat.h>

namespace mk {

bool narrowToOwner(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0 || S_ISLNK(st.st_mode))
        return true;
    if ((st.st_mode & 077) == 0)
        return true;
    // A folder at 0755 has 055 left under the mask and becomes 0700.
    return ::chmod(name.constData(), S_ISDIR(st.st_mode) ? 0700 : 0600) == 0;
}

} // namespace mk
