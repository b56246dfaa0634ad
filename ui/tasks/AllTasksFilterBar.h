#pragma once

#include <QScrollArea>

class QMenu;
class QPushButton;

namespace mk {

class AllTasksModel;
class FilterChip;

// The strip of filter chips under the search box: sort, priority, project
// (while there are projects) and date menus, then "Clear" while a filter is
// on. Each menu item writes one stored setting; the checkmark marks the
// current value.
class AllTasksFilterBar : public QScrollArea {
    Q_OBJECT
public:
    explicit AllTasksFilterBar(AllTasksModel& model, QWidget* parent = nullptr);

    FilterChip* sortChip() const { return m_sort; }
    FilterChip* priorityChip() const { return m_priority; }
    FilterChip* projectChip() const { return m_project; }
    FilterChip* dateChip() const { return m_date; }
    QPushButton* clearButton() const { return m_clear; }

    void sync();
    // Fills the four menus from the current settings and projects.
    void fillMenus();

protected:
    bool event(QEvent* event) override;

private:
    AllTasksModel& m_model;
    FilterChip* m_sort = nullptr;
    FilterChip* m_priority = nullptr;
    FilterChip* m_project = nullptr;
    FilterChip* m_date = nullptr;
    QPushButton* m_clear = nullptr;
};

// Fills `menu` with one checkable item per (title, value); choosing one
// runs `choose` with its value. The current value carries the checkmark.
void fillChoiceMenu(QMenu* menu, const QList<std::pair<QString, QString>>& choices, const QString& current,
                    const std::function<void(const QString&)>& choose, const QString& identifier = {});

} // namespace mk
