/*
 * Shows one task as a card that can be swiped, and turns clicks, keys, drags and menu choices into
 * store writes or calls of the host's callbacks. What is drawn comes from a presenter built from
 * the task, store, settings and theme; refresh() hands its answers to the child widgets and then
 * remeasures the row. Edits leave m_task alone: a changed copy goes to the store, and the row
 * shows it once setTask() brings it back. Mouse and key events arrive through an event filter on
 * the card and its children, which tells a tap from a swipe by the distance moved.
 */
#include "ui/components/TaskRow.h"

#include "ui/components/AccessibleRole.h"
#include "ui/components/ColorRoles.h"

#include "models/DateFormatting.h"
#include "models/SettingsKeys.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "platform/Uuid.h"
#include "ui/components/AssigneeBadges.h"
#include "ui/components/DatePickerButton.h"
#include "ui/components/DateSheet.h"
#include "ui/components/DeferredCompletion.h"
#include "ui/components/IconProvider.h"
#include "ui/components/PlainLabel.h"
#include "ui/components/RoundIconButton.h"
#include "ui/components/SystemColors.h"
#include "ui/components/TaskCheckbox.h"
#include "ui/components/TaskRowCard.h"
#include "ui/components/TaskRowMetaLine.h"
#include "ui/components/TaskRowQuickEdit.h"
#include "ui/components/TaskRowStore.h"
#include "ui/components/TaskTitleText.h"
#include "ui/components/TimeField.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QVBoxLayout>

namespace mk {

namespace {

RoundIconButton* roundButton(QWidget* parent, int side)
{
    return new RoundIconButton(side, parent);
}

// Nested box layouts, and the items holding container widgets, keep their
// height-for-width answers until told; a new title must reach every level
// before the row measures itself.
void invalidateAll(QLayout* layout)
{
    if (!layout)
        return;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        // Spacers match neither branch, and widgets without a layout of their own are passed over.
        // Only what can hold a nested answer is entered.
        if (item->layout()) {
            invalidateAll(item->layout());
        } else if (QWidget* container = item->widget(); container && container->layout()) {
            invalidateAll(container->layout());
            container->updateGeometry();
        }
    }
    layout->invalidate();
}

QFont pixelFont(const QFont& base, int px)
{
    QFont f = base;
    f.setPixelSize(px);
    return f;
}

} // namespace

// The child widgets are made once and then reused for whichever task setTask() brings. Only the
// quick-edit panel comes and goes, in setExpanded().
TaskRow::TaskRow(const TaskRowServices& services, QWidget* parent)
    : QWidget(parent), m_services(services), m_store(FirestoreTaskRowStore::over(services.store))
{
    // Without a completion from the host the row makes its own, as its child. From here on the
    // pointer is set, and the other methods use it unchecked.
    if (!m_services.completion)
        m_services.completion = new DeferredCompletion(m_services.scheduler, this);
    // The title may take more than one line, so the height follows from the width. The size policy
    // makes host layouts ask heightForWidth() instead of relying on the size hint alone.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleRole(this, QAccessible::ListItem);

    m_card = new TaskRowCard(this);
    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* mainLine = new QWidget(m_card);
    auto* line = new QHBoxLayout(mainLine);
    line->setContentsMargins(12, 10, 12, 10);
    line->setSpacing(12);
    column->addWidget(mainLine);

    m_checkbox = new TaskCheckbox(m_services.scheduler, mainLine);
    m_checkbox->setOnToggle([this] { toggleFromCheckbox(); });
    line->addWidget(m_checkbox, 0, Qt::AlignVCenter);

    auto* content = m_content = new QWidget(mainLine);
    content->setObjectName(QStringLiteral("taskRowContent"));
    content->setCursor(Qt::PointingHandCursor);
    content->installEventFilter(this);
    auto* contentLine = new QHBoxLayout(content);
    contentLine->setContentsMargins(0, 0, 0, 0);
    contentLine->setSpacing(8);
    line->addWidget(content, 1);

    auto* textColumn = new QVBoxLayout();
    textColumn->setSpacing(4);
    // A title without a meta line sits in the middle of the row.
    textColumn->addStretch(1);
    auto* titleLine = new QHBoxLayout();
    titleLine->setSpacing(6);
    m_priorityIcon = new QLabel(content);
    m_priorityIcon->setFixedSize(14, 14);
    titleLine->addWidget(m_priorityIcon, 0, Qt::AlignTop);
    m_title = new TaskTitleText(m_services.desktop, content);
    setAccessibleRole(m_title, QAccessible::StaticText);
    m_title->setFont(pixelFont(font(), 16));
    titleLine->addWidget(m_title, 1);
    textColumn->addLayout(titleLine);
    m_metaLine = new TaskRowMetaLine(content);
    setAccessibleRole(m_metaLine, QAccessible::StaticText);
    textColumn->addWidget(m_metaLine);
    textColumn->addStretch(1);
    m_badges = m_metaLine->badges();
    contentLine->addLayout(textColumn, 1);

    m_recurrenceButton = roundButton(content, 32);
    m_recurrenceButton->setAccessibleName(QStringLiteral("Remove recurring rule"));
    m_recurrenceButton->setToolTip(tr("Remove recurring rule"));
    connect(m_recurrenceButton, &QToolButton::clicked, this, &TaskRow::removeRecurrence);
    contentLine->addWidget(m_recurrenceButton, 0, Qt::AlignVCenter);

    m_dateButton = new DatePickerButton(m_services, m_store, content);
    contentLine->addWidget(m_dateButton, 0, Qt::AlignVCenter);

    m_projectButton = roundButton(content, 28);
    m_projectButton->setAccessibleName(QStringLiteral("Move to Project"));
    m_projectButton->setPopupMode(QToolButton::InstantPopup);
    auto* projectMenu = new QMenu(m_projectButton);
    // The menu is filled each time it opens, so it offers the projects as they are then. clear()
    // also deletes the actions of the last opening, together with their connections.
    connect(projectMenu, &QMenu::aboutToShow, this, [this, projectMenu] {
        projectMenu->clear();
        for (const TaskRowProjectChoice& choice : presenter().projectMenuChoices()) {
            QAction* action = projectMenu->addAction(IconProvider::shared().menuIcon(projectMenu, choice.symbol),
                                                     literalMnemonicText(choice.name));
            // Copied because the lambda runs after the loop, when the list `choice` refers into is
            // gone.
            const std::optional<QString> id = choice.projectId;
            connect(action, &QAction::triggered, this, [this, id] { moveToProject(id); });
        }
    });
    m_projectButton->setMenu(projectMenu);
    contentLine->addWidget(m_projectButton, 0, Qt::AlignVCenter);

    m_expandButton = roundButton(content, 28);
    m_expandButton->setAccessibleName(QStringLiteral("Quick Edit"));
    connect(m_expandButton, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });
    contentLine->addWidget(m_expandButton, 0, Qt::AlignVCenter);

    // The effect is switched on only while the card is less than opaque or a fade is running;
    // otherwise the card is painted without passing through it.
    m_fade = new QGraphicsOpacityEffect(m_card);
    m_fade->setOpacity(1.0);
    m_fade->setEnabled(false);
    m_card->setGraphicsEffect(m_fade);

    // Drags anywhere on the card swipe the row, also when they start on a control.
    m_card->installEventFilter(this);
    // The search is recursive, so controls nested in the content are covered too. `content` gets
    // the filter a second time here, which does not make it run twice. Widgets made after this
    // loop need the filter installed separately, as setExpanded() does for its panel.
    for (QWidget* child : m_card->findChildren<QWidget*>())
        child->installEventFilter(this);

    // The completion may be shared with other rows and reports tasks by id, so a row answers only
    // for the task it shows at that moment.
    connect(m_services.completion, &DeferredCompletion::pendingChanged, this, [this](const QString& taskId, bool) {
        if (taskId == m_task.id)
            refresh();
    });
    if (m_store)
        connect(m_store.get(), &TaskRowStore::projectsChanged, this, &TaskRow::refresh);
    if (m_services.settings)
        connect(m_services.settings, &Settings::changed, this, [this](const QString& key) {
            if (key == settingsKeys::use24HourTime)
                refresh();
        });
    refresh();
}

void TaskRow::setTask(const MKTask& task, std::function<void()> onToggle, std::function<void()> onTap,
                      bool showProjectIndicator)
{
    // A row in a list is reused for other tasks. The same id is an update of the task on show and
    // keeps an open panel and a running drag; another id ends both, so that nothing of the old
    // task carries over.
    if (task.id != m_task.id) {
        m_expanded = false;
        if (m_quickEdit) {
            m_quickEdit->deleteLater();
            m_quickEdit->hide();
            // Cleared at once, since deleteLater() only deletes once control is back in the event
            // loop and the refresh() below would otherwise still fill the old panel.
            m_quickEdit = nullptr;
        }
        m_swipeOffset = 0;
        m_dragging = false;
        m_pressed = false;
    }
    m_task = task;
    m_onToggle = std::move(onToggle);
    m_onTap = std::move(onTap);
    m_showProjectIndicator = showProjectIndicator;
    refresh();
}

bool TaskRow::completionAnimating() const
{
    return pendingCompletion();
}

bool TaskRow::pendingCompletion() const
{
    // A row that has not been given a task has an empty id and never counts as pending.
    return !m_task.id.isEmpty() && m_services.completion->isPending(m_task.id);
}

Timestamp TaskRow::now() const
{
    return Clock::orSystem(m_services.clock).now();
}

const Calendar& TaskRow::calendar() const
{
    if (m_services.calendar)
        return *m_services.calendar;
    // One default calendar, made on first use and shared by the rows that were given none. Being
    // static, it outlives the reference returned here and the pointer presenter() stores in its
    // context.
    static const Calendar current;
    return current;
}

// Built anew on each call instead of being kept, because the clock, theme, settings, projects and
// a pending completion can all change without a call of setTask().
TaskRowPresenter TaskRow::presenter() const
{
    TaskRowPresenter::Context context;
    context.projects = m_store ? &m_store->projects() : nullptr;
    context.myUid = m_store ? m_store->effectiveUid() : std::nullopt;
    context.theme = environmentTheme(this);
    context.mode = environmentAppearanceMode(this);
    context.showProjectIndicator = m_showProjectIndicator;
    context.use24HourTime = TimeField::prefers24Hour(m_services.settings);
    context.completionAnimating = pendingCompletion();
    context.now = now();
    context.calendar = &calendar();
    return TaskRowPresenter(m_task, context);
}

double TaskRow::fadeOpacity() const
{
    // The value for the present state, without regard to a running animation; drawnOpacity() tells
    // how far the fade has come.
    return pendingCompletion() ? 0.4 : 1.0;
}

double TaskRow::drawnOpacity() const
{
    // A disabled effect does not touch the painting, whatever opacity it still holds, so the card
    // then counts as opaque.
    return m_fade->isEnabled() ? m_fade->opacity() : 1.0;
}

// Brings every child widget in line with the present state and may be called at any time. One
// presenter serves the whole pass, so the colours, texts and rights shown together come from the
// same moment.
void TaskRow::refresh()
{
    const TaskRowPresenter look = presenter();
    const TaskRowColors& colors = look.colors();
    const IconProvider& icons = IconProvider::shared();
    const qreal dpr = devicePixelRatioF();

    m_card->setLook({colors.card, look.priorityTint(), look.borderColor(),
                     look.showsPriorityStripe() ? std::optional<QColor>(colors.accent) : std::nullopt});

    m_checkbox->setCompleted(look.showsAsCompleted());
    m_checkbox->setTaskTitle(m_task.title);
    // The box lies on the row's card over the screen's colour.
    const QColor screen = ColorRoles::of(this).flatBackground();
    const QColor behind = ColorRoles::over(colors.card, screen);
    m_checkbox->setColors(colors.accent, look.checkmarkColor(), behind);
    // A reader hears each row by its task, and each of its buttons names
    // the task it acts on.
    setAccessibleName(m_task.title);
    setAccessibleDescription(look.showsAsCompleted() ? tr("Completed") : tr("Not completed"));
    for (QWidget* control : {static_cast<QWidget*>(m_recurrenceButton), static_cast<QWidget*>(m_dateButton),
                             static_cast<QWidget*>(m_projectButton), static_cast<QWidget*>(m_expandButton)})
        control->setAccessibleDescription(m_task.title);

    if (const auto icon = look.priorityIcon()) {
        m_priorityIcon->setPixmap(icons.pixmap(icon->symbol, icon->color, 12, dpr));
        m_priorityIcon->setAccessibleName(icon->accessibleName);
        m_priorityIcon->show();
    } else {
        // The icon and its name are cleared as well as hidden, so a reused row keeps nothing of
        // the previous task's priority.
        m_priorityIcon->clear();
        m_priorityIcon->setAccessibleName(QString());
        m_priorityIcon->hide();
    }
    m_title->setContent(m_task.title, pixelFont(font(), 16), look.titleColor(), look.linkColor(),
                        look.showsAsCompleted(), true);
    m_title->setMaximumLines(m_expanded ? 0 : 2);

    m_meta = look.metaElements();
    m_metaLine->setElements(m_meta, m_task.assigneeNames);

    const QColor accentFill = [&] {
        QColor c = colors.accent;
        c.setAlphaF(0.12);
        return c;
    }();
    m_recurrenceButton->setVisible(look.showsRecurrenceButton());
    if (look.showsRecurrenceButton())
        m_recurrenceButton->setLook(QStringLiteral("repeat"), colors.highlight, 14, accentFill);
    m_dateButton->setTask(m_task);
    m_dateButton->update();
    m_projectButton->setLook(look.projectMenuSymbol(), look.projectMenuColor(), 13, Qt::transparent);
    // Controls the user's rights in a shared project refuse are disabled,
    // not left to fail once used.
    const TaskRights rights = look.rights();
    // The checkbox is not disabled like the buttons below; it is handed the refusal to deal with
    // itself.
    m_checkbox->setRefusal(rights.complete ? QString() : TaskRights::completeRefused);
    m_recurrenceButton->setEnabled(rights.edit);
    m_dateButton->setEnabled(rights.edit);
    m_projectButton->setEnabled(rights.move);
    m_expandButton->setEnabled(rights.edit);
    // Collapsing calls refresh() again, so it is queued until this pass is over. Should several
    // passes queue it, the later calls find the row collapsed and return at once.
    if (m_expanded && !rights.edit)
        QMetaObject::invokeMethod(
            this, [this] { setExpanded(false); }, Qt::QueuedConnection);
    m_expandButton->setLook(QStringLiteral("chevron.down"), colors.muted, 12, look.expandFillColor(), -1,
                            m_expanded ? -180 : 0);

    const double opacity = look.opacity();
    // The comparison is with the opacity reached so far, not with the last target. A fade from 1.0
    // that is reversed at 0.7 therefore runs from 0.7 back to 1.0, without a jump.
    if (m_fade->opacity() != opacity) {
        if (!m_fadeAnimation) {
            m_fadeAnimation = new QPropertyAnimation(m_fade, "opacity", this);
            m_fadeAnimation->setDuration(300);
            m_fadeAnimation->setEasingCurve(QEasingCurve::InOutQuad);
            // Only a fade that runs to its end emits finished. The stop() below does not, so an
            // interrupted fade leaves the effect on for the next one.
            connect(m_fadeAnimation, &QPropertyAnimation::finished, this,
                    [this] { m_fade->setEnabled(m_fade->opacity() < 1.0); });
        }
        m_fadeAnimation->stop();
        m_fade->setEnabled(true);
        m_fadeAnimation->setStartValue(m_fade->opacity());
        m_fadeAnimation->setEndValue(opacity);
        // A hidden row takes the final opacity directly. No animation ends in that case, so the
        // effect is switched on or off here instead of in the finished handler.
        if (isVisible()) {
            m_fadeAnimation->start();
        } else {
            m_fade->setOpacity(opacity);
            m_fade->setEnabled(opacity < 1.0);
        }
    }

    // The panel is handed the task's due day, or today when the task has none. Both are read in
    // the row's calendar, so the day agrees with the one the panel's own edits are written in.
    if (m_quickEdit)
        m_quickEdit->showTask(look, m_task.dueDate ? [&] {
            const DateFields f = calendar().fields(*m_task.dueDate);
            return QDate(f.year, f.month, f.day);
        }()
                                              : [&] {
                                                    const DateFields f = calendar().fields(now());
                                                    return QDate(f.year, f.month, f.day);
                                                }());
    // Comes last because the title, the meta line, the visible buttons and the panel set above all
    // have a say in the height.
    remeasure();
    update();
}

void TaskRow::remeasure()
{
    // Has to come before heightForWidth() below, which would otherwise answer from the layouts'
    // stored heights for the old content.
    invalidateAll(m_card->layout());
    // Host layouts cache the row's height for a width; a new title or meta
    // line may change it at any width, so they are always told.
    updateGeometry();
    const int measured = heightForWidth(width() > 0 ? width() : 480);
    // The signal goes out only when the height differs from the last one measured. Resizing does
    // not come through here, so a host may resize the row in answer without starting a loop. It
    // also means that a new width alone brings no signal.
    if (measured != m_lastHeight) {
        m_lastHeight = measured;
        emit preferredHeightChanged();
    }
}

// Opening needs the edit right, while closing is always allowed, which refresh() relies on when
// that right is withdrawn from an open row.
void TaskRow::setExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    // Quick edit only edits.
    if (expanded && !presenter().rights().edit)
        return;
    m_expanded = expanded;
    if (expanded) {
        TaskRowQuickEdit::Actions actions;
        // The actions read m_task when they are used, not when the panel opens, so they edit the
        // task as setTask() last delivered it.
        actions.setDueDay = [this](QDate day) {
            const auto start = calendar().date({day.year(), day.month(), day.day()});
            // A day the calendar cannot turn into a date writes nothing.
            if (start)
                write(TaskRowPresenter::withDueDay(m_task, *start, now(), calendar()));
        };
        actions.clearDueDate = [this] { write(TaskRowPresenter::withoutDueDate(m_task, now())); };
        actions.moveToProject = [this](const std::optional<QString>& id) { moveToProject(id); };
        actions.setPriority = [this](const std::optional<TaskPriority>& p) { setPriority(p); };
        m_quickEdit = new TaskRowQuickEdit(std::move(actions), m_card);
        static_cast<QVBoxLayout*>(m_card->layout())->addWidget(m_quickEdit);
        // The constructor gave the filter to the children of that time only. Without it here,
        // eventFilter() would not see presses and keys on the panel's controls.
        for (QWidget* child : m_quickEdit->findChildren<QWidget*>())
            child->installEventFilter(this);
        m_quickEdit->installEventFilter(this);
        m_quickEdit->show();
    } else if (m_quickEdit) {
        // Hiding takes the panel out of the layout's sums at once, so refresh() below already
        // measures the closed row. The deletion waits, as the call may come from within one of the
        // panel's own signals.
        m_quickEdit->hide();
        m_quickEdit->deleteLater();
        m_quickEdit = nullptr;
    }
    // The height is settled first: refresh() may emit preferredHeightChanged, and if the host
    // resizes the row in answer, layoutCard() then fits the card to the new size.
    refresh();
    layoutCard();
}

void TaskRow::write(const MKTask& copy)
{
    // Without a store the edit is dropped silently. The setters below all end here, each with a
    // full copy of the task.
    if (m_store)
        m_store->updateTask(copy);
}

void TaskRow::toggleFromCheckbox()
{
    // Reopening a completed task takes effect at once; only completing goes through the pause.
    if (m_task.isCompleted) {
        if (m_onToggle) {
            // The callback may lead to setTask(), which replaces m_onToggle while it is still
            // running. The local copy keeps the running function alive.
            const auto onToggle = m_onToggle;
            onToggle();
        }
        return;
    }
    // Only the row's callback of this moment, which holds the task value and
    // the store, goes into the pause: the row itself may be gone when it ends.
    m_services.completion->begin(m_task.id, [onToggle = m_onToggle] {
        if (onToggle)
            onToggle();
    });
}

// Used by the swipe and the context menu, and completes without the checkbox's pause. While a
// pause is running it does nothing, since that pause holds the same callback and a second call
// would toggle the task twice.
void TaskRow::toggleNow()
{
    if (!m_task.isCompleted && pendingCompletion())
        return; // already on its way to completion
    if (m_onToggle) {
        const auto onToggle = m_onToggle;
        onToggle();
    }
}

void TaskRow::deleteWithUndo()
{
    if (m_store)
        m_store->deleteTaskWithUndo(m_task);
}

void TaskRow::reschedule(RescheduleOption option)
{
    write(TaskRowPresenter::rescheduled(m_task, option, now(), calendar()));
}

void TaskRow::setPriority(const std::optional<TaskPriority>& priority)
{
    write(TaskRowPresenter::withPriority(m_task, priority, now()));
}

void TaskRow::moveToProject(const std::optional<QString>& projectId)
{
    write(TaskRowPresenter::movedTo(m_task, projectId, now()));
}

void TaskRow::removeRecurrence()
{
    write(TaskRowPresenter::withoutRecurrence(m_task, now()));
}

void TaskRow::duplicate()
{
    // The copy is a new task with a freshly made UUID, so it goes to addTask() and not through
    // write().
    if (m_store)
        m_store->addTask(TaskRowPresenter::duplicated(m_task, now(), Uuid::randomString()));
}

void TaskRow::swipeChanged(QPointF translation)
{
    if (m_expanded)
        return;
    const qreal dx = translation.x();
    const qreal dy = translation.y();
    // The movement must be clearly sideways. With 30 across and 10 down, 30 exceeds 15 and the
    // card moves; with 30 across and 20 down, 30 does not exceed 30, and the card stays where the
    // last accepted move left it.
    if (!(std::abs(dx) > 1.5 * std::abs(dy)))
        return;
    const qreal offset = dx * kSwipeFactor;
    // The limit applies to the scaled offset, so beyond it the pointer goes on while the card
    // stands still, on either side.
    setSwipeOffset(dx > 0 ? std::min(offset, kSwipeLimit) : std::max(offset, -kSwipeLimit));
}

void TaskRow::swipeEnded(QPointF translation)
{
    if (m_expanded)
        return;
    const qreal dx = translation.x();
    const TaskRights rights = presenter().rights();
    // The pointer's own travel decides here, not the scaled and limited offset of the card. A
    // swipe far enough to act but refused by the user's rights springs back like one that was too
    // short.
    if (dx > kSwipeAct && rights.complete) {
        // The card is sent home before the action, because the callback may give this row another
        // task or look.
        settleSwipe(true);
        toggleNow();
    } else if (dx < -kSwipeAct && rights.remove) {
        settleSwipe(true);
        deleteWithUndo();
    } else {
        settleSwipe(false);
    }
}

void TaskRow::setSwipeOffset(qreal offset)
{
    // A settling animation left running would keep pulling the card home against the pointer.
    if (m_settle)
        m_settle->stop();
    m_swipeOffset = offset;
    layoutCard();
    update();
}

void TaskRow::settleSwipe(bool easeOut)
{
    const int from = m_card->x();
    // The offset is zero from here on although the card is still on its way; only the animation
    // knows where it is. A layoutCard() in the meantime therefore puts the card straight to rest.
    m_swipeOffset = 0;
    if (!m_settle) {
        m_settle = new QPropertyAnimation(m_card, "pos", this);
        // The coloured panel is painted by the row and not by the card, so each step of the card
        // needs a repaint of the row.
        connect(m_settle, &QPropertyAnimation::valueChanged, this, [this] { update(); });
    }
    m_settle->stop();
    // With the card already at rest, or nobody to see it move, it is placed directly.
    if (from == 0 || !isVisible()) {
        layoutCard();
        update();
        return;
    }
    m_settle->setDuration(easeOut ? 200 : 300);
    // OutCubic slows down into the resting place, for a swipe that acted. OutBack runs slightly
    // past it and returns, which gives a swipe without effect its spring.
    m_settle->setEasingCurve(easeOut ? QEasingCurve::OutCubic : QEasingCurve::OutBack);
    m_settle->setStartValue(QPoint(from, 0));
    m_settle->setEndValue(QPoint(0, 0));
    m_settle->start();
}

QMenu* TaskRow::buildContextMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    const TaskRowPresenter look = presenter();
    const IconProvider& icons = IconProvider::shared();
    // A std::function because it calls itself for submenus, which a plain lambda cannot do by
    // name. It captures by reference and is used only within this call.
    std::function<void(QMenu*, const QList<TaskRowMenuEntry>&)> fill = [&](QMenu* into,
                                                                           const QList<TaskRowMenuEntry>& entries) {
        for (const TaskRowMenuEntry& entry : entries) {
            using Action = TaskRowMenuEntry::Action;
            if (entry.action == Action::separator) {
                into->addSeparator();
                continue;
            }
            const std::optional<QColor> tint = entry.destructive ? std::optional(systemColors::red()) : std::nullopt;
            if (entry.action == Action::submenu) {
                QMenu* sub = into->addMenu(icons.menuIcon(into, entry.symbol, tint), literalMnemonicText(entry.title));
                sub->setEnabled(entry.enabled);
                fill(sub, entry.children);
                continue;
            }
            QAction* action = into->addAction(icons.menuIcon(into, entry.symbol, tint),
                                              literalMnemonicText(entry.title));
            action->setEnabled(entry.enabled);
            switch (entry.action) {
            case Action::toggle: connect(action, &QAction::triggered, this, &TaskRow::toggleNow); break;
            case Action::reschedule:
                // The value is copied into the lambda: `entry` refers into a list that is gone by
                // the time the user picks an item.
                connect(action, &QAction::triggered, this, [this, option = entry.reschedule] { reschedule(option); });
                break;
            case Action::setPriority:
                connect(action, &QAction::triggered, this, [this, p = entry.priority] { setPriority(p); });
                break;
            case Action::duplicate: connect(action, &QAction::triggered, this, &TaskRow::duplicate); break;
            case Action::remove: connect(action, &QAction::triggered, this, &TaskRow::deleteWithUndo); break;
            default: break;
            }
        }
    };
    fill(menu, look.contextMenu());
    return menu;
}

void TaskRow::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = buildContextMenu(this);
    // popup() returns while the menu is still open, so it cannot be deleted here and is left to
    // delete itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

int TaskRow::heightForWidth(int width) const
{
    // The card fills the row with no margin around it, so the height its layout needs is the row's
    // height.
    return m_card->layout()->totalHeightForWidth(width);
}

QSize TaskRow::sizeHint() const
{
    const int w = width() > 0 ? width() : 480;
    return {w, heightForWidth(w)};
}

void TaskRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutCard();
}

void TaskRow::layoutCard()
{
    // The animation sets the card's position on every step and would undo the geometry set below.
    if (m_settle && m_settle->state() == QAbstractAnimation::Running)
        m_settle->stop();
    // The row has no layout for the card, since a layout would reset the swipe offset. The card
    // keeps the row's full size and is only shifted, rounded to whole pixels: an offset of -12.6
    // puts it at -13.
    m_card->setGeometry(int(std::lround(m_swipeOffset)), 0, width(), height());
}

bool TaskRow::event(QEvent* event)
{
    if (event->type() == environmentChangeEventType())
        refresh();
    // The base class goes first, so that the row has taken up the event before it is measured
    // again.
    const bool result = QWidget::event(event);
    // Controls take their final sizes when first shown and styled.
    if (event->type() == QEvent::Show || event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        remeasure();
    return result;
}

void TaskRow::paintEvent(QPaintEvent*)
{
    // Read from the card itself and not from m_swipeOffset, which is already zero while the card
    // settles. That way the panel stays visible until the card is home.
    const int shift = m_card->x();
    if (shift == 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    const bool complete = shift > 0;
    p.fillPath(panel, complete ? systemColors::green() : systemColors::red());
    const QString symbol = complete ? presenter().completionPanelSymbol() : QStringLiteral("trash");
    const qreal side = 16;
    // The symbol sits 20 pixels from the edge the card has uncovered. In a row 400 wide the trash
    // starts at 400 - 20 - 16 = 364, and the completion symbol at 20.
    const qreal x = complete ? 20 : width() - 20 - side;
    IconProvider::shared().paintCached(p, QRectF(x, (height() - side) / 2, side, side), symbol, Qt::white);
}

// Returning true keeps an event from the watched widget. That happens for a handled Return, for
// moves and the release of a swipe, and for a finished tap; the rest goes on to the widget as
// usual.
bool TaskRow::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        // Return on one of the row's own controls opens the task, as a click
        // on its content does: the keyboard's way to the full editor. The
        // quick-edit fields keep Return for themselves.
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter on the number pad carries KeypadModifier, which is masked out so that it counts as
        // well. With Shift or Ctrl held the key is left to the control.
        const bool open = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                          (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (open && widget && !(m_quickEdit && (widget == m_quickEdit || m_quickEdit->isAncestorOf(widget))) &&
            m_onTap) {
            // Copied for the same reason as the toggle callback: opening the task may replace
            // m_onTap while it runs.
            const auto onTap = m_onTap;
            onTap();
            return true;
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A press that a child ignores travels up through its parents and passes this filter again
        // at each of them. Only the first sighting sets the starting point.
        if (mouse->button() == Qt::LeftButton && !m_pressed) {
            m_pressed = true;
            m_dragging = false;
            // Kept in the row's coordinates. The card and its children move with the swipe, so a
            // position within them would shift under a pointer that stands still.
            m_pressPos = mapFromGlobal(mouse->globalPosition());
            m_tapCandidate = false;
        }
        // A press counts as a tap only if it gets as far as the content. One that a button accepts
        // stops at the button, so the button's click does not open the task too.
        if (watched == m_content && mouse->button() == Qt::LeftButton)
            m_tapCandidate = true;
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!m_pressed || !(mouse->buttons() & Qt::LeftButton))
            break;
        const QPointF translation = mapFromGlobal(mouse->globalPosition()) - m_pressPos;
        // The distance counts in any direction: 3 across and 4 down make 5. An open row does not
        // start a drag, which leaves the mouse to the quick-edit controls.
        if (!m_dragging && !m_expanded && std::hypot(translation.x(), translation.y()) >= kSwipeStart) {
            m_dragging = true;
            m_tapCandidate = false;
            // The button that took the press is let up, so that ending the swipe over it is not a
            // click.
            if (auto* button = qobject_cast<QAbstractButton*>(watched))
                button->setDown(false);
        }
        if (m_dragging) {
            swipeChanged(translation);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        if (m_dragging) {
            const QPointF translation = mapFromGlobal(mouse->globalPosition()) - m_pressPos;
            // The state is reset before swipeEnded(), whose callbacks may already give the row
            // another task.
            m_pressed = false;
            m_dragging = false;
            if (auto* button = qobject_cast<QAbstractButton*>(watched))
                button->setDown(false);
            swipeEnded(translation);
            return true;
        }
        if (watched == m_content && m_tapCandidate) {
            m_pressed = false;
            m_tapCandidate = false;
            // The release must still lie within the content, so moving off it before letting go
            // calls the tap off. The event is consumed in either case.
            if (m_content->rect().contains(m_content->mapFromGlobal(mouse->globalPosition()).toPoint()) && m_onTap) {
                const auto onTap = m_onTap;
                onTap();
            }
            return true;
        }
        // A release a child handled itself (a button) ends the press here.
        QMetaObject::invokeMethod(
            this, [this] { m_pressed = m_dragging = false; }, Qt::QueuedConnection);
        break;
    }
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace mk
