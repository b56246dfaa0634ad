#pragma once

#include "models/MKTask.h"

#include <QAbstractButton>

namespace mk {

class TaskTitleText;

// The row that stands in for a task row in selection mode: a card with a
// selection mark and the title as every task row writes it, addresses
// shown by their short labels (struck through when completed). A click
// only selects; it has no checkbox, menu, swipe or link to open.
class SelectableTaskRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit SelectableTaskRow(QWidget* parent = nullptr);

    void setTask(const MKTask& task, bool selected);
    const MKTask& task() const { return m_task; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // The title as drawn.
    TaskTitleText* titleText() const { return m_title; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    // The click with the keys held at the moment of the click.
    void clickedWith(const MKTask& task, Qt::KeyboardModifiers modifiers);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRect textRect(int width) const;
    QFont titleFont() const;
    void applyTitle();

    TaskTitleText* m_title;
    MKTask m_task;
    bool m_selected = false;
    Qt::KeyboardModifiers m_pressModifiers;
};

} // namespace mk
