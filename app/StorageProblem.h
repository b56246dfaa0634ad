#pragma once

#include "app/DatabaseBackups.h"
#include "ui/components/AlertPresenter.h"

#include <QString>
#include <optional>

namespace mk {

// Why the app cannot open the user's data at start-up. While there is one,
// nobody is signed in or signed up and nothing is written: the app says
// what is wrong and where instead of showing its window.
struct StorageProblem {
    // `missing`: no database file, though the folder says it held one;
    // `notAFile`: a folder or a link to something else stands in its place.
    // `signInDamaged`: the sign-in records (`file`) are damaged or something
    // else stands in their place; the tasks are not in them.
    enum class Kind { damaged, unwritable, missing, notAFile, signInDamaged };
    Kind kind = Kind::unwritable;
    // The data folder, and for a damaged database its file.
    QString folder;
    QString file;
    // The newest copy that passes the check, offered for a damaged or
    // missing database.
    std::optional<DatabaseBackups::Copy> copy;
    // Why the last Restore Copy did not go through, said first.
    QString restoreFailure = {};
    // What stands where the database file should be, for `notAFile`.
    QString inPlace = {};

    // startEmpty: a new, empty database where the missing one was; the
    // copies stay.
    // setAside: the damaged sign-in records go aside under a name of their
    // own and new ones are started.
    enum Button { restoreCopy, tryAgain, startEmpty, setAside, quit };
    // The prompt that says it, and which Button each of its buttons is.
    PromptRequest prompt(QWidget* parent) const;
    QList<Button> buttons() const;

    // The sentence that says why a restore of a copy failed, and what to do.
    static QString restoreFailed(const docdb::Error& error, const QString& folder);
};

} // namespace mk
