#pragma once

#include <QAbstractButton>
#include <QColor>
#include <functional>

namespace mk {

class DelayScheduler;

// The round completion control at the start of a task line: an empty ring,
// or a filled disc with a check mark. A click pops it for 0.3 s and calls
// the owner's onToggle once; what that means is the owner's business. The
// whole 44-point square is the click target.
//
// Invariant: a box that refuses the click looks and reads refused: it is
// disabled, drawn faded and dashed, and its tooltip and description give
// the sentence of the refusal instead of the action.
class TaskCheckbox : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSide = 44;
    static constexpr int kPopMilliseconds = 300;
    static inline const QString kIdentifier = QStringLiteral("component_button_checkbox");

    // `scheduler` null: the event loop.
    explicit TaskCheckbox(DelayScheduler* scheduler = nullptr, QWidget* parent = nullptr);

    bool isCompleted() const { return m_completed; }
    void setCompleted(bool completed);
    // What a click does; a reader hears it as the box's name, or, once the
    // box knows its task's title, as its description beside that title.
    static QString spokenName(bool completed);
    void setTaskTitle(const QString& title);
    // Why the user may not tick or untick this task (empty: they may).
    void setRefusal(const QString& refusal);
    const QString& refusal() const { return m_refusal; }
    QColor accentColor() const { return m_accent; }
    QColor checkmarkColor() const { return m_checkmark; }
    // `behind` is the colour the box lies on, where the owner knows it: the
    // open ring then stands at least 3:1 against it (the accent at 40 % where
    // that reads, else the full accent, else the text colour of the mode).
    void setColors(const QColor& accent, const QColor& checkmark, const QColor& behind = QColor());
    // The colour the open ring is drawn in.
    QColor openRingColor() const;
    void setOnToggle(std::function<void()> onToggle) { m_onToggle = std::move(onToggle); }

    // True from a click until the reset 0.3 s after some click.
    bool isAnimating() const { return m_animating; }
    // The scales the disc and the check mark are drawn at.
    qreal discScale() const;
    qreal checkmarkScale() const;

    QSize sizeHint() const override { return {kSide, kSide}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void nextCheckState() override {}

private:
    void handleClick();
    void updateSpokenText();

    DelayScheduler& m_scheduler;
    bool m_completed = false;
    QString m_taskTitle;
    QString m_refusal;
    bool m_animating = false;
    QColor m_accent;
    QColor m_checkmark;
    QColor m_behind;
    std::function<void()> m_onToggle;
};

} // namespace mk
