#pragma once

#include "models/MKTask.h"

#include <QAbstractButton>

namespace mk {

// The row that stands in for a task row in selection mode: a card with a
// selection mark and the title (struck through when completed). A click
// only selects; it has no checkbox, menu or swipe.
class SelectableTaskRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit SelectableTaskRow(QWidget* parent = nullptr);

    void setTask(const MKTask& task, bool selected);
    const MKTask& task() const { return m_task; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    // The click with the keys held at the moment of the click.
    void clickedWith(const MKTask& task, Qt::KeyboardModifiers modifiers);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRect textRect(int width) const;
    QFont titleFont() const;

    MKTask m_task;
    bool m_selected = false;
    Qt::KeyboardModifiers m_pressModifiers;
};

} // namespace mk
