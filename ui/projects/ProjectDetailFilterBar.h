#pragma once

#include <QWidget>

class QMenu;
class QToolButton;

namespace mk {

class FilterChip;
class ProjectDetailModel;

// The sort menu, the priority chips and "Clear" of a project's list; drawn
// from the model's sort mode and priority filter each time they change.
class ProjectDetailFilterBar : public QWidget {
    Q_OBJECT
public:
    explicit ProjectDetailFilterBar(ProjectDetailModel& model, QWidget* parent = nullptr);

    FilterChip* sortChip() const { return m_sort; }
    QMenu* sortMenu() const { return m_menu; }
    // "All", "High", "Medium", "Low".
    FilterChip* priorityChip(int index) const { return m_chips[index]; }
    QToolButton* clearButton() const { return m_clear; }

protected:
    bool event(QEvent* event) override;

private:
    void sync();

    ProjectDetailModel& m_model;
    FilterChip* m_sort;
    QMenu* m_menu;
    FilterChip* m_chips[4];
    QToolButton* m_clear;
};

} // namespace mk
