#pragma once

#include "models/MKTask.h"
#include "ui/components/RoundIconButton.h"
#include "ui/components/TaskRowPresenter.h"
#include "ui/components/TaskRowServices.h"

#include <QPointF>
#include <QWidget>
#include <functional>
#include <memory>

class QGraphicsOpacityEffect;
class QLabel;
class QMenu;
class QPropertyAnimation;
class QToolButton;

namespace mk {

class AssigneeBadges;
class RoundIconButton;
class DatePickerButton;
class TaskCheckbox;
class TaskRowCard;
class TaskRowMetaLine;
class TaskRowQuickEdit;
class TaskRowStore;
class TaskTitleText;

// The one card every task list draws for a task: checkbox, title with link
// labels over a meta line, trailing controls (remove recurrence, date,
// project, expand), an expandable quick-edit section, swipes (right
// completes or reopens, left deletes with undo) and a context menu.
//
// The host decides what completing means (onToggle) and what a click on the
// content opens (onTap). Ticking an open task fades the row for 0.6 s in the
// window's DeferredCompletion, which outlives the row; while that pause runs
// no other trigger completes the task again.
//
// A row can be handed another task at any time (lists recycle rows); its
// view state (expanded, swipe) belongs to the task id it shows.
class TaskRow : public QWidget {
    Q_OBJECT
public:
    // Swipe rules.
    static constexpr qreal kSwipeStart = 20; // drag distance before a swipe counts
    static constexpr qreal kSwipeFactor = 0.6;
    static constexpr qreal kSwipeLimit = 80;
    static constexpr qreal kSwipeAct = 60;
    static constexpr int kCornerRadius = 12;

    explicit TaskRow(const TaskRowServices& services, QWidget* parent = nullptr);

    // Shows `task`. A different task id resets the expansion and the swipe.
    void setTask(const MKTask& task, std::function<void()> onToggle, std::function<void()> onTap,
                 bool showProjectIndicator);
    const MKTask& task() const { return m_task; }
    bool showProjectIndicator() const { return m_showProjectIndicator; }

    // View state.
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    bool completionAnimating() const;
    qreal swipeOffset() const { return m_swipeOffset; }

    // What the row shows now.
    TaskRowPresenter presenter() const;

    // The completion step the checkbox runs: open tasks fade first, completed
    // ones call onToggle at once.
    void toggleFromCheckbox();
    // The right swipe and the menu's "Complete"/"Mark Incomplete".
    void toggleNow();
    // The menu's "Delete" and the left swipe: the store's delete with undo.
    void deleteWithUndo();
    void reschedule(RescheduleOption option);
    void setPriority(const std::optional<TaskPriority>& priority);
    void moveToProject(const std::optional<QString>& projectId);
    void removeRecurrence();
    void duplicate();

    // The drag handlers, with the translation from where the drag began.
    void swipeChanged(QPointF translation);
    void swipeEnded(QPointF translation);

    // The context menu as it would open now; the caller owns it.
    QMenu* buildContextMenu(QWidget* parent = nullptr);

    // Parts, for hosts and tests.
    TaskCheckbox* checkbox() const { return m_checkbox; }
    TaskTitleText* titleText() const { return m_title; }
    DatePickerButton* dateButton() const { return m_dateButton; }
    RoundIconButton* recurrenceButton() const { return m_recurrenceButton; }
    RoundIconButton* projectButton() const { return m_projectButton; }
    RoundIconButton* expandButton() const { return m_expandButton; }
    AssigneeBadges* assigneeBadges() const { return m_badges; }
    // Null while collapsed.
    TaskRowQuickEdit* quickEdit() const { return m_quickEdit; }
    // The meta line's elements as drawn.
    const QList<TaskRowMetaElement>& metaElements() const { return m_meta; }
    double fadeOpacity() const;
    // The opacity the card is drawn at now, part way through a fade.
    double drawnOpacity() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    // The row's preferred height may have changed (expanded, new title).
    void preferredHeightChanged();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void remeasure();
    void layoutCard();
    void settleSwipe(bool easeOut);
    void setSwipeOffset(qreal offset);
    bool pendingCompletion() const;
    Timestamp now() const;
    const Calendar& calendar() const;
    void write(const MKTask& copy);

    TaskRowServices m_services;
    // None without a store; shared with the date button's sheet.
    std::shared_ptr<TaskRowStore> m_store;
    MKTask m_task;
    std::function<void()> m_onToggle;
    std::function<void()> m_onTap;
    bool m_showProjectIndicator = true;
    bool m_expanded = false;
    qreal m_swipeOffset = 0;
    QList<TaskRowMetaElement> m_meta;

    TaskRowCard* m_card = nullptr;
    QWidget* m_content = nullptr;
    TaskCheckbox* m_checkbox = nullptr;
    QLabel* m_priorityIcon = nullptr;
    TaskTitleText* m_title = nullptr;
    TaskRowMetaLine* m_metaLine = nullptr;
    DatePickerButton* m_dateButton = nullptr;
    RoundIconButton* m_recurrenceButton = nullptr;
    RoundIconButton* m_projectButton = nullptr;
    RoundIconButton* m_expandButton = nullptr;
    AssigneeBadges* m_badges = nullptr;
    TaskRowQuickEdit* m_quickEdit = nullptr;
    QGraphicsOpacityEffect* m_fade = nullptr;
    QPropertyAnimation* m_fadeAnimation = nullptr;
    QPropertyAnimation* m_settle = nullptr;

    // Pointer tracking for clicks and swipes on the content.
    QPointF m_pressPos;
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_tapCandidate = false;
    int m_lastHeight = -1;
};

} // namespace mk
