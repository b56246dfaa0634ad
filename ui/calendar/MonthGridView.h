#pragma once

#include <QWidget>

class QVariantAnimation;

namespace mk {

class CalendarModel;

// The month's days as 4 to 6 rows of seven 44-pixel cells with 4 pixels
// between rows, Monday first, blanks before the first and after the last
// day. One widget draws every cell: the day number, the accent square behind
// the selected day and the dots of the day's tasks. A click selects a day;
// the arrow keys move a focus ring over the days and Enter or Space selects
// the focused one.
class MonthGridView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCellHeight = 44;
    static constexpr int kRowSpacing = 4;
    static constexpr int kDotSide = 5;

    explicit MonthGridView(CalendarModel& model, QWidget* parent = nullptr);

    // The rectangle of grid position `index` (0 ... 41), blanks included.
    QRect cellRect(int index) const;
    // The position under a point; -1 outside every cell.
    int cellAt(const QPoint& point) const;
    int rowCount() const;
    // The day cell the keyboard is on; -1 when none.
    int focusCell() const { return m_focusCell; }

    // What a screen reader is told of the cells (MonthGridAccessible).
    int cellCount() const;
    bool cellIsDay(int index) const;
    bool cellIsSelected(int index) const;
    // "5 January 2026".
    QString spokenDay(int index) const;
    // "Today, 2 tasks", "No tasks", ...
    QString spokenDayDetails(int index) const;
    // Chooses the day at `index`, as a click on it does.
    void chooseCell(int index) { selectCell(index); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    void modelChanged();
    void moveFocus(int step);
    void selectCell(int index);

    CalendarModel& m_model;
    // The accent square moves from the old day to the new one in 0.15 s.
    QVariantAnimation* m_selectionFade;
    int m_selectedCell = -1;
    int m_previousSelectedCell = -1;
    qreal m_selectionProgress = 1;
    int m_pressedCell = -1;
    int m_focusCell = -1;
    bool m_showFocus = false;
};

} // namespace mk
