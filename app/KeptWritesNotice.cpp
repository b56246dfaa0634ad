#include "app/KeptWritesNotice.h"

#include <QDir>

namespace mk {

AlertRequest keptWritesLostAlert(const docdb::RemoteBackend::KeptWritesLost& lost)
{
    AlertRequest alert;
    alert.messageText = QStringLiteral("Some Edits May Be Missing");
    QString text = QStringLiteral("Edits made on this computer that had not reached the server yet could not be read, "
                                  "so some of them may be missing.");
    if (!lost.setAside.isEmpty())
        text += QStringLiteral(" The unreadable file was kept as %1.").arg(QDir::toNativeSeparators(lost.setAside));
    if (lost.memoryOnly)
        text += QStringLiteral(" Until the app restarts, edits not yet on the server are lost if it quits.");
    alert.informativeText = text;
    return alert;
}

} // namespace mk
