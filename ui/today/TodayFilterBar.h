#pragma once

#include <QToolButton>
#include <QWidget>

class QMenu;

namespace mk {

class TodayModel;

// The strip under the Today titles: sort, priority and project chips, each
// a menu writing its stored setting, and "Clear" while anything is set.
class TodayFilterBar : public QWidget {
    Q_OBJECT
public:
    explicit TodayFilterBar(TodayModel& model, QWidget* parent = nullptr);

    QToolButton* sortChip() const { return m_sort; }
    QToolButton* priorityChip() const { return m_priority; }
    QToolButton* projectChip() const { return m_project; }
    QToolButton* clearButton() const { return m_clear; }
    // Whether a chip shows as chosen (filled with the accent).
    static bool isActive(const QToolButton* chip);
    // A chip's menu, filled afresh each time it opens.
    static QMenu* menuOf(const QToolButton* chip);
    void fillMenus();

protected:
    bool event(QEvent* event) override;

private:
    void refresh();
    void styleChip(QToolButton* chip, const QString& icon, const QString& text, bool active);

    TodayModel& m_model;
    QToolButton* m_sort;
    QToolButton* m_priority;
    QToolButton* m_project;
    QToolButton* m_clear;
};

} // namespace mk
