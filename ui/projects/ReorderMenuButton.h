#pragma once

#include "ui/projects/ManualOrder.h"
#include "ui/projects/ProjectListModel.h"

#include <QToolButton>
#include <functional>

namespace mk {

// The reorder control beside a project or template: a menu with a "Reorder"
// section (up, down, top, bottom) and a "Move to Group" section, filled from
// the current lists each time it opens.
class ReorderMenuButton : public QToolButton {
    Q_OBJECT
public:
    struct Actions {
        std::function<ReorderMenuState()> state;
        std::function<void(ProjectMoveDirection)> step;
        std::function<void(ProjectMoveEdge)> edge;
        std::function<void(QString)> toGroup;
    };
    ReorderMenuButton(const QString& identifier, Actions actions, QWidget* parent = nullptr);
    void setItemName(const QString& name);

    // Fills the menu as it would open (tests read it without opening).
    void refreshMenu();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Actions m_actions;
};

} // namespace mk
