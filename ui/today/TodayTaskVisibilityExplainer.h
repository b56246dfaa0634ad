#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace mk {

// Why a task just typed on the Today screen is not listed there, offered
// once.
struct TodayTaskVisibilityExplainer {
    enum class Action { openInbox };

    QString id; // a fresh UUID per explainer
    QString title;
    QString message;
    QStringList reasons;
    std::optional<QString> primaryActionLabel;
    std::optional<Action> primaryAction;
};

} // namespace mk
