#pragma once

#include "ui/components/TaskRowPresenter.h"

#include <QWidget>

namespace mk {

class AssigneeBadges;

// The small facts under a task's title (date, project, time, recurrence,
// subtasks, assignees), drawn in one pass; the assignee badges are a child.
class TaskRowMetaLine : public QWidget {
    Q_OBJECT
public:
    explicit TaskRowMetaLine(QWidget* parent = nullptr);

    void setElements(const QList<TaskRowMetaElement>& elements,
                     const std::optional<QMap<QString, QString>>& assigneeNames);
    const QList<TaskRowMetaElement>& elements() const { return m_elements; }
    AssigneeBadges* badges() const { return m_badges; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int elementWidth(const TaskRowMetaElement& element) const;
    QFont textFont(const TaskRowMetaElement& element) const;
    void placeBadges();

    QList<TaskRowMetaElement> m_elements;
    AssigneeBadges* m_badges;
};

} // namespace mk
