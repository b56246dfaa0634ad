/*
 * Puts a start-up storage problem into words and offers the ways out of it. The kind, together
 * with whether a copy is at hand, decides both the text and the buttons. prompt() writes the text,
 * then asks buttons() for the choices and labels them in that order. The two branch on the kind
 * separately, so a change to one has to be matched in the other: the text names buttons such as
 * Try Again or Start Empty that must really be there.
 */
#include "app/StorageProblem.h"

#include "platform/DataFolderState.h"

#include <QDateTime>
#include <QDir>
#include <QLocale>

namespace mk {

namespace {

QString quoted(const QString& path)
{
    // The separators change only for display, so the result is for messages and not for opening a
    // file.
    return QStringLiteral("\u201c%1\u201d").arg(QDir::toNativeSeparators(path));
}

// The copy a restore would put in place, and what it lacks.
QString copySentence(const DatabaseBackups::Copy& copy)
{
    // Date and time both come from the converted value, so they agree across midnight: a copy made
    // at 23:30 UTC reads as 01:30 on the next day two hours east.
    const QDateTime made = copy.made.toLocalTime();
    return QStringLiteral(" A copy made on %1 at %2 is kept in %3. Restore it to go on with your tasks as they were "
                          "then; anything added or changed since then is not in it.")
        .arg(QLocale().toString(made.date(), QLocale::LongFormat),
             QLocale().toString(made.time(), QLocale::ShortFormat), quoted(copy.file));
}

} // namespace

// The position in this list is what links a pressed button to its meaning, as prompt() adds its
// buttons in the same order. Quit closes the list for every kind. Restore Copy appears only when a
// copy is set, and not for an unwritable folder or damaged sign-in records, whose texts offer no
// copy.
QList<StorageProblem::Button> StorageProblem::buttons() const
{
    if (kind == Kind::unwritable)
        return {tryAgain, quit};
    if (kind == Kind::signInDamaged)
        return {setAside, tryAgain, quit};
    if (kind == Kind::notAFile) {
        if (copy)
            return {restoreCopy, tryAgain, quit};
        return {tryAgain, quit};
    }
    if (kind == Kind::missing) {
        if (copy)
            return {restoreCopy, tryAgain, startEmpty, quit};
        return {tryAgain, startEmpty, quit};
    }
    // What remains is a damaged database. A kind added to the enum without a branch above would
    // land here too, while prompt() would give it the text for an unwritable folder.
    if (copy)
        return {restoreCopy, quit};
    return {quit};
}

// The result goes into restoreFailure, which prompt() puts before its own text. Each variant says
// that nothing was changed, so this fits only a restore that left the files as they were.
QString StorageProblem::restoreFailed(const docdb::Error& error, const QString& folder)
{
    switch (error.code) {
    case docdb::ErrorCode::resourceExhausted:
        return QStringLiteral("The copy could not be restored: the disk that holds %1 is full. Nothing was changed. "
                              "Free some space on that disk, then choose Restore Copy again.")
            .arg(quoted(folder));
    // A damaged copy stays damaged on a second try, so this text, unlike the other two, does not
    // ask for one.
    case docdb::ErrorCode::dataLoss:
        return QStringLiteral("The copy could not be restored: it is damaged too. Nothing was changed.");
    default:
        // The two texts must fit their places: describe() continues a sentence after the colon,
        // and remedy() begins a new one.
        return QStringLiteral("The copy could not be restored: %1. Nothing was changed. %2, then choose Restore Copy "
                              "again.")
            .arg(DataFolderState::describe(folder), DataFolderState::remedy(folder));
    }
}

PromptRequest StorageProblem::prompt(QWidget* parent) const
{
    PromptRequest request;
    request.parent = parent;
    if (kind == Kind::missing) {
        request.title = QStringLiteral("Your Tasks Can\u2019t Be Found");
        request.message = QStringLiteral("The task database %1 is not there, though Marrowick has kept your tasks "
                                         "in it before. Nothing new was made in its place.")
                              .arg(quoted(file));
        // The copy's sentence is appended after the arguments above are filled in, so a "%1" in
        // its file name is not taken for a placeholder.
        if (copy)
            request.message += copySentence(*copy);
        request.message += QStringLiteral(" If the file was moved, put it back and choose Try Again. Start Empty "
                                          "begins with no tasks; the copies of your tasks stay where they are.");
    } else if (kind == Kind::signInDamaged) {
        request.title = QStringLiteral("Marrowick Can\u2019t Read Its Sign-In Records");
        request.message =
            QStringLiteral("The sign-in records %1 are damaged, or something that is not a file stands in their "
                           "place, so nobody can be signed in. Your tasks are kept apart from them, in %2, and are not "
                           "affected. Set Aside keeps the damaged records under a name of their own and starts new "
                           "ones; then create your account again with the same e-mail address to reach your tasks.")
                .arg(quoted(file), quoted(folder));
    } else if (kind == Kind::notAFile) {
        request.title = QStringLiteral("Your Tasks Can\u2019t Be Opened");
        // inPlace goes in without quotation marks, so it has to read as a phrase after "there is".
        // Both arguments are filled in by one call, which leaves a "%2" inside the file name
        // alone.
        request.message = QStringLiteral("Where the task database %1 should be, there is %2. Marrowick left it as it "
                                         "is and has not written anything.")
                              .arg(quoted(file), inPlace);
        if (copy)
            request.message += copySentence(*copy) +
                               QStringLiteral(" Restoring puts what is there now aside, under a name of its own.");
        request.message += QStringLiteral(" If the file was moved, put it back in its place and choose Try Again.");
    } else if (kind == Kind::damaged) {
        request.title = QStringLiteral("Your Tasks Can\u2019t Be Opened");
        request.message = QStringLiteral("The task database %1 is damaged. Marrowick left it as it is and has not "
                                         "written anything into it.")
                              .arg(quoted(file));
        if (copy)
            request.message += copySentence(*copy) + QStringLiteral(" The damaged file stays beside it.");
        else
            request.message += QStringLiteral(" There is no earlier copy to go back to. Keep the file for recovery "
                                              "and quit Marrowick.");
    } else {
        request.title = QStringLiteral("Marrowick Can\u2019t Save Your Data");
        request.message = QStringLiteral("Marrowick can\u2019t open your tasks because %1. Nothing was signed in "
                                         "or changed. %2, then choose Try Again.")
                              .arg(DataFolderState::describe(folder), DataFolderState::remedy(folder));
    }
    // After a failed restore the prompt comes up again with the same explanation, so the news goes
    // first.
    if (!restoreFailure.isEmpty())
        request.message = restoreFailure + QLatin1Char(' ') + request.message;
    // Each case must add exactly one button, or the positions here and in buttons() drift apart.
    // For a missing database with a copy they are 0 Restore Copy, 1 Try Again, 2 Start Empty and 3
    // Quit.
    for (Button b : buttons()) {
        switch (b) {
        case restoreCopy:
            request.buttons.append({QStringLiteral("Restore Copy"), PromptButton::Role::none,
                                    QStringLiteral("storageProblem_button_restoreCopy")});
            break;
        case setAside:
            request.buttons.append({QStringLiteral("Set Aside"), PromptButton::Role::none,
                                    QStringLiteral("storageProblem_button_setAside")});
            break;
        case startEmpty:
            request.buttons.append({QStringLiteral("Start Empty"), PromptButton::Role::none,
                                    QStringLiteral("storageProblem_button_startEmpty")});
            break;
        case tryAgain:
            request.buttons.append({QStringLiteral("Try Again"), PromptButton::Role::none,
                                    QStringLiteral("storageProblem_button_tryAgain")});
            break;
        case quit:
            request.buttons.append(
                {QStringLiteral("Quit"), PromptButton::Role::cancel, QStringLiteral("storageProblem_button_quit")});
            break;
        }
    }
    return request;
}

} // namespace mk
