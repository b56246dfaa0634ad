#pragma once

#include <QWidget>

class QToolButton;

namespace mk {

class AllTasksModel;

// The trailing end of the All Tasks header: the grouping menu, the
// filter-bar toggle and the more menu with "Select Tasks".
class AllTasksToolbar : public QWidget {
    Q_OBJECT
public:
    explicit AllTasksToolbar(AllTasksModel& model, QWidget* parent = nullptr);

    QToolButton* groupMenuButton() const { return m_group; }
    QToolButton* filterButton() const { return m_filter; }
    QToolButton* moreMenuButton() const { return m_more; }
    // The symbols the buttons show now.
    QString groupSymbol() const;
    QString filterSymbol() const;

    void sync();

protected:
    bool event(QEvent* event) override;

private:
    AllTasksModel& m_model;
    QToolButton* m_group = nullptr;
    QToolButton* m_filter = nullptr;
    QToolButton* m_more = nullptr;
};

} // namespace mk
