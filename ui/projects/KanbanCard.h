#pragma once

#include "models/MKTask.h"
#include "ui/components/TaskRowServices.h"

#include <QColor>
#include <QWidget>
#include <functional>

namespace mk {

class TaskCheckbox;
class TaskTitleText;

// One task on the kanban board: the checkbox and up to three lines of title
// on a rounded card, and a date line when the task is due (red once
// overdue). It only reports: the checkbox through onToggle, a click or
// Space/Return while focused through onTap.
class KanbanCard : public QWidget {
    Q_OBJECT
public:
    static inline const QString kIdentifier = QStringLiteral("kanban_button_card");
    static constexpr int kPadding = 12;
    static constexpr int kSpacing = 8;
    static constexpr int kTitleLines = 3;
    // The column's card stack: inset sideways, a gap below each card.
    static constexpr int kStackInset = 4;
    static constexpr int kStackSpacing = 8;

    // Uses the services' scheduler, desktop, clock and calendar.
    explicit KanbanCard(const TaskRowServices& services, QWidget* parent = nullptr);

    void setTask(const MKTask& task, std::function<void()> onToggle, std::function<void()> onTap);
    const MKTask& task() const { return m_task; }

    TaskCheckbox* checkbox() const { return m_checkbox; }
    TaskTitleText* titleText() const { return m_title; }
    // The date line as drawn; empty when the task has no due date.
    QString dateText() const { return m_dateText; }
    QColor dateColor() const { return m_dateColor; }
    QColor fillColor() const { return m_fill; }
    QColor borderColor() const { return m_border; }
    // The card's own rectangle, without the stack's inset and gap.
    QRect cardRect() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void applyLook();
    int firstRowHeight(int titleWidth) const;
    int titleWidthFor(int width) const;
    void placeChildren();

    TaskRowServices m_services;
    TaskCheckbox* m_checkbox;
    TaskTitleText* m_title;
    MKTask m_task;
    std::function<void()> m_onToggle;
    std::function<void()> m_onTap;
    QString m_dateText;
    bool m_overdue = false;
    QColor m_dateColor;
    QColor m_fill;
    QColor m_border;
    QColor m_shadow;
    QColor m_focus;
    bool m_pressed = false;
};

} // namespace mk
