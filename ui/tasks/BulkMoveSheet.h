#pragma once

#include "models/Project.h"

#include <QDialog>
#include <optional>

namespace mk {

// "Move Tasks": the Inbox and the projects the selection can move to. A
// row closes the sheet and reports its target; Cancel only closes it.
class BulkMoveSheet : public QDialog {
    Q_OBJECT
public:
    BulkMoveSheet(int selectedCount, const QList<Project>& targets, QWidget* parent = nullptr);

signals:
    // None: the Inbox.
    void targetChosen(const std::optional<QString>& projectId);

protected:
    bool event(QEvent* event) override;

private:
    void applyColors();
};

} // namespace mk
