#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

namespace mk {

class TaskInputBar;

// Holds an input bar, and the widgets stacked right above it, at the foot of
// a screen's column, over the content above them. The column keeps a slot as
// tall as the stack at rest; the rows the bar shows while the user types
// grow the stack upwards over the content instead of shrinking it, so a key
// that adds or takes away such a row lays out and paints the stack alone,
// not the list above it. The stack's widgets paint the screen's background
// behind themselves, so nothing under them shows through. The host keeps
// `overhang()` pixels of room at the end of its content, so its last row
// still scrolls into view above the stack.
class InputBarDock : public QObject {
    Q_OBJECT
public:
    // `slot` stands in the column where `stack` (top to bottom, `bar` last)
    // lies; all share one parent. `background` is the screen whose themed
    // background shows behind the stack.
    InputBarDock(QWidget* slot, QList<QWidget*> stack, TaskInputBar* bar, QWidget* background);

    // How far the stack reaches above its slot.
    int overhang() const { return m_overhang; }

signals:
    void overhangChanged(int pixels);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QWidget* m_slot;
    QList<QWidget*> m_stack;
    TaskInputBar* m_bar;
    int m_overhang = 0;
    bool m_placing = false;
};

} // namespace mk
