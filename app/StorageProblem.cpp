#include "app/StorageProblem.h"

#include "platform/DataFolderState.h"

#include <QDateTime>
#include <QDir>
#include <QLocale>

namespace mk {

namespace {

QString quoted(const QString& path)
{
    return QStringLiteral("\u201c%1\u201d").arg(QDir::toNativeSeparators(path));
}

} // namespace

QList<StorageProblem::Button> StorageProblem::buttons() const
{
    if (kind == Kind::unwritable)
        return {tryAgain, quit};
    if (copy)
        return {restoreCopy, quit};
    return {quit};
}

PromptRequest StorageProblem::prompt(QWidget* parent) const
{
    PromptRequest request;
    request.parent = parent;
    if (kind == Kind::damaged) {
        request.title = QStringLiteral("Your Tasks Can\u2019t Be Opened");
        request.message = QStringLiteral("The task database %1 is damaged. Marrowick left it as it is and has not "
                                         "written anything into it.")
                              .arg(quoted(file));
        if (copy) {
            const QDateTime made = copy->made.toLocalTime();
            request.message += QStringLiteral(" A copy made on %1 at %2 is kept in %3. Restore it to go on with your "
                                              "tasks as they were then; anything added or changed since then is not "
                                              "in it. The damaged file stays beside it.")
                                   .arg(QLocale().toString(made.date(), QLocale::LongFormat),
                                        QLocale().toString(made.time(), QLocale::ShortFormat), quoted(copy->file));
        } else
            request.message += QStringLiteral(" There is no earlier copy to go back to. Keep the file for recovery "
                                              "and quit Marrowick.");
    } else {
        request.title = QStringLiteral("Marrowick Can\u2019t Save Your Data");
        request.message = QStringLiteral("Marrowick can\u2019t open your tasks because %1. Nothing was signed in "
                                         "or changed. %2, then choose Try Again.")
                              .arg(DataFolderState::describe(folder), DataFolderState::remedy(folder));
    }
    for (Button b : buttons()) {
        switch (b) {
        case restoreCopy:
            request.buttons.append({QStringLiteral("Restore Copy"), PromptButton::Role::none,
                                    QStringLiteral("storageProblem_button_restoreCopy")});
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
