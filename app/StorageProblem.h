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
    enum class Kind { damaged, unwritable };
    Kind kind = Kind::unwritable;
    // The data folder, and for a damaged database its file.
    QString folder;
    QString file;
    // The newest copy that passes the check, offered for a damaged database.
    std::optional<DatabaseBackups::Copy> copy;

    enum Button { restoreCopy, tryAgain, quit };
    // The prompt that says it, and which Button each of its buttons is.
    PromptRequest prompt(QWidget* parent) const;
    QList<Button> buttons() const;
};

} // namespace mk
