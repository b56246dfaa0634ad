/*
 * Words the alerts about copies, damaged files, reset settings and lost sign-in records. The
 * functions only build and return an AlertRequest; showing it is up to the caller. Each fills a
 * sentence template with paths, counts or dates and passes it to notice(). The alert about failing
 * copies also asks DataFolderState for the cause and the remedy, so its text reflects the folder
 * at the time of the call.
 */
#include "app/DataSafetyNotices.h"

#include "platform/DataFolderState.h"

#include <QDateTime>
#include <QDir>
#include <QLocale>

namespace mk::dataSafetyNotices {

namespace {

// The quotes show where a path with spaces ends within the sentence.
QString quoted(const QString& path)
{
    return QStringLiteral("\u201c%1\u201d").arg(QDir::toNativeSeparators(path));
}

// Every notice here is one informational alert over the window: a title and
// what happened, with no choice to make.
AlertRequest notice(QWidget* parent, const QString& title, const QString& text)
{
    AlertRequest alert;
    alert.parent = parent;
    alert.messageText = title;
    alert.informativeText = text;
    return alert;
}

} // namespace

AlertRequest copiesFailing(const QString& dataFolder, int days, const std::optional<DatabaseBackups::Copy>& newest,
                           QWidget* parent)
{
    // Where the copies go: their own folder may sit on a disk of its own.
    const QString copies = DatabaseBackups(dataFolder).folder();
    // Stops at a comma on purpose: one of the two branches below finishes the sentence. The cause
    // goes in last, so a percent sign in it is not taken for a placeholder.
    QString text = QStringLiteral("On %1 days now, Marrowick could not make its daily copy of your tasks because %2. "
                                  "Your tasks themselves are saved as usual, but if their file were damaged, ")
                       .arg(days)
                       .arg(DataFolderState::describe(copies));
    if (newest) {
        // Converted so that date and time follow the user's clock: a copy made at 23:30 UTC on 1
        // May reads as 01:30 on 2 May at UTC+2.
        const QDateTime made = newest->made.toLocalTime();
        text += QStringLiteral("the newest copy to go back to is from %1 at %2.")
                    .arg(QLocale().toString(made.date(), QLocale::LongFormat),
                         QLocale().toString(made.time(), QLocale::ShortFormat));
    } else {
        text += QStringLiteral("there would be no copy to go back to.");
    }
    // The remedy is placed before a semicolon, so it has to read as a clause without its own full
    // stop.
    text += QStringLiteral(" %1; Marrowick tries again every hour and at quit.").arg(DataFolderState::remedy(copies));
    return notice(parent, QStringLiteral("Marrowick Can\u2019t Keep a Copy of Your Tasks"), text);
}

AlertRequest damagedWhileCopying(const QString& databaseFile, QWidget* parent)
{
    // The text promises a check and an offer at the next start, so it has to change along with
    // that behaviour.
    return notice(
        parent, QStringLiteral("Your Task File Is Damaged"),
        QStringLiteral("While making its daily copy, Marrowick found that the task file %1 is damaged, so it kept the "
                       "earlier copies as they are. Quit Marrowick and open it again: it will check the file and offer "
                       "the newest good copy.")
            .arg(quoted(databaseFile)));
}

AlertRequest damagedLog(const QString& aside, qint64 unread, QWidget* parent)
{
    // A clause without a full stop, since it lands in mid-sentence below. An unread of 1 gives
    // "the last change", 3 gives "the last 3 changes", and zero or less falls to wording that
    // states no number.
    const QString missing =
        unread == 1  ? QStringLiteral("the last change saved after it (a task added, changed, ticked or deleted, or "
                                       "the like) is not in the app")
        : unread > 1 ? QStringLiteral("the last %1 changes saved after it (tasks added, changed, ticked or deleted, "
                                      "and the like) are not in the app")
                           .arg(unread)
                     : QStringLiteral("tasks added or changed after it may be missing");
    return notice(
        parent, QStringLiteral("Some Recent Changes Couldn\u2019t Be Read"),
        QStringLiteral("The log that holds your latest changes was damaged, so Marrowick opened your tasks as "
                       "they were up to the damage: %1. The task file and its log are kept as they were in "
                       "%2; keep them if you need to recover those changes.")
            .arg(missing, quoted(aside)));
}

AlertRequest settingsReset(const QString& file, QWidget* parent)
{
    // The name ending is spelled out in the text, so it must stay in step with the code that names
    // the kept file.
    return notice(parent, QStringLiteral("Your Settings Were Reset"),
                  QStringLiteral("Marrowick couldn\u2019t read its settings file %1, so it started with the standard "
                                 "settings. Your tasks are not affected. The unreadable file is kept beside it, under "
                                 "a name ending in \u201c.corrupt-\u201d and the time.")
                      .arg(quoted(file)));
}

AlertRequest signInRecordsLost(const QString& file, QWidget* parent)
{
    // The advice holds only while an account created again with the same address leads to the same
    // tasks.
    return notice(parent, QStringLiteral("Sign In Again to Reach Your Tasks"),
                  QStringLiteral("Marrowick\u2019s sign-in records %1 were missing, so nobody is signed in. Your tasks "
                                 "are still here: create your account again with the same e-mail address to reach "
                                 "them.")
                      .arg(quoted(file)));
}

} // namespace mk::dataSafetyNotices
