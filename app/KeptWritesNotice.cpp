/*
 * Words the alerts about edits that have not reached the server, from the facts the caller hands
 * in. The launch alert picks one of three texts, testing the mildest case first: the file out of
 * reach, then single edits unreadable, then an unknown loss. The sign-out alert has one text that
 * varies with the number. Both only build the request; showing it is the caller's part.
 */
#include "app/KeptWritesNotice.h"

#include <QDir>

namespace mk {

AlertRequest keptWritesLostAlert(const docdb::RemoteBackend::KeptWritesLost& lost)
{
    AlertRequest alert;
    // Tested before everything else, so with a held-back file the other fields are not looked at.
    if (!lost.heldBack.isEmpty()) {
        // Nothing was lost: the file is only out of reach for now.
        alert.messageText = QStringLiteral("Edits Are Waiting on This Computer");
        alert.informativeText =
            QStringLiteral("Edits made on this computer that had not reached the server yet are kept in %1, which "
                           "cannot be opened right now (the disk may be full or the file locked or read-only). They "
                           "stay there and go to the server the next time the app starts and can open it. Until then, "
                           "edits not yet on the server are lost if the app quits.")
                .arg(QDir::toNativeSeparators(lost.heldBack));
        return alert;
    }
    // Taken only when unreadable edits are the whole trouble. With a file set aside or edits held
    // in memory only, the more general text below is used, and it gives no number.
    if (lost.setAside.isEmpty() && !lost.memoryOnly && lost.unreadableEdits > 0) {
        alert.messageText = QStringLiteral("Some Edits Were Not Sent");
        const QString what = lost.unreadableEdits == 1 ? QStringLiteral("An edit")
                                                       : QStringLiteral("%1 edits").arg(lost.unreadableEdits);
        // All five values go in with a single arg() call, so a "%1" inside the folder's path is
        // not taken for a placeholder. One edit reads "An edit … so it was not sent. It is kept as
        // it was"; three read "3 edits … so they were not sent. They are kept as they were".
        alert.informativeText =
            QStringLiteral("%1 made on this computer that had not reached the server yet could not be read (damaged, "
                           "or made by a newer version of the app), so %2 not sent. %3 kept as %4 in %5.")
                .arg(what, lost.unreadableEdits == 1 ? QStringLiteral("it was") : QStringLiteral("they were"),
                     lost.unreadableEdits == 1 ? QStringLiteral("It is") : QStringLiteral("They are"),
                     lost.unreadableEdits == 1 ? QStringLiteral("it was") : QStringLiteral("they were"),
                     QDir::toNativeSeparators(lost.unreadableKeptIn));
        return alert;
    }
    alert.messageText = QStringLiteral("Some Edits May Be Missing");
    QString text = QStringLiteral("Edits made on this computer that had not reached the server yet could not be read, "
                                  "so some of them may be missing.");
    // This sentence and the next are added independently: either, both or neither may follow the
    // opening one.
    if (!lost.setAside.isEmpty())
        text += QStringLiteral(" The unreadable file was kept as %1.").arg(QDir::toNativeSeparators(lost.setAside));
    if (lost.memoryOnly)
        text += QStringLiteral(" Until the app restarts, edits not yet on the server are lost if it quits.");
    alert.informativeText = text;
    return alert;
}

AlertRequest editsWaitingAtSignOutAlert(size_t waiting)
{
    AlertRequest alert;
    alert.messageText = QStringLiteral("Edits Are Waiting for the Server");
    // Zero is not treated apart and would read "0 edits", so this is for a caller with at least
    // one edit waiting.
    const QString what = waiting == 1 ? QStringLiteral("An edit made on this computer has")
                                      : QStringLiteral("%1 edits made on this "
                                                       "computer have")
                                            .arg(waiting);
    alert.informativeText =
        QStringLiteral("%1 not reached the server yet. %2 kept on this computer and go to the server the next time "
                       "the account that made %3 signs in here; until then they are not on your other devices.")
            .arg(what, waiting == 1 ? QStringLiteral("It is") : QStringLiteral("They are"),
                 waiting == 1 ? QStringLiteral("it") : QStringLiteral("them"));
    return alert;
}

} // namespace mk
