/*
 * Puts three icon buttons in a row and ties them to the model, which holds the settings they show.
 * A click or a menu choice goes to the model, and its settingsChanged signal comes back to sync,
 * which makes the icons again from what the model then says. The widget keeps no copy of the
 * grouping or filter state, so the two cannot drift apart. sync also runs at the end of
 * construction and on each theme environment change, because an icon is made in a fixed colour.
 */
#include "ui/tasks/AllTasksToolbar.h"

#include "ui/components/AppearanceColors.h"
#include "ui/components/IconProvider.h"
#include "ui/components/Identifier.h"
#include "ui/tasks/AllTasksFilterBar.h"
#include "ui/tasks/AllTasksModel.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

namespace mk {

namespace {

// An icon alone: heard, and shown on hover, as `tip`.
QToolButton* toolButton(const QString& identifier, const QString& tip, QWidget* parent)
{
    auto* b = identified(new QToolButton(parent), identifier, tip);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setIconSize(QSize(20, 20));
    b->setCursor(Qt::PointingHandCursor);
    // The second rule takes away the small arrow Qt draws on a button that has a menu, so the
    // three icons look alike.
    b->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"
                                    "QToolButton::menu-indicator { image: none; width: 0; }"));
    return b;
}

} // namespace

AllTasksToolbar::AllTasksToolbar(AllTasksModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(16);
    m_group = toolButton(QStringLiteral("allTasks_button_groupMenu"), QStringLiteral("Group"), this);
    // Opens the menu on the press; Qt's default mode for a button with a menu waits for a long
    // press.
    m_group->setPopupMode(QToolButton::InstantPopup);
    m_group->setMenu(new QMenu(m_group));
    // Filled as it opens, never under the item being chosen.
    connect(m_group->menu(), &QMenu::aboutToShow, this, [this] {
        // The current mode is read at each opening, so a mode changed since the last one is the
        // mode the menu is filled with.
        fillChoiceMenu(
            m_group->menu(),
            {{QStringLiteral("Flat"), QStringLiteral("flat")},
             {QStringLiteral("By Project"), QStringLiteral("project")},
             {QStringLiteral("By Priority"), QStringLiteral("priority")},
             {QStringLiteral("By Due Date"), QStringLiteral("dueDate")}},
            rawValue(m_model.groupMode()), [this](const QString& v) { m_model.setGroupModeRaw(v); },
            QStringLiteral("allTasks_button_groupMode"));
    });
    m_filter = toolButton(QStringLiteral("allTasks_button_filter"), QStringLiteral("Filter"), this);
    m_more = toolButton(QStringLiteral("allTasks_button_moreMenu"), QStringLiteral("More"), this);
    m_more->setPopupMode(QToolButton::InstantPopup);
    auto* more = new QMenu(m_more);
    QAction* select = more->addAction(QStringLiteral("Select Tasks"));
    select->setObjectName(QStringLiteral("allTasks_button_selectTasks"));
    m_more->setMenu(more);
    h->addWidget(m_group);
    h->addWidget(m_filter);
    h->addWidget(m_more);

    // This button only shows or hides the bar. Its icon follows hasActiveFilter instead, so a
    // filter left on still shows while the bar is hidden.
    connect(m_filter, &QToolButton::clicked, this, [this] { m_model.setShowFilterBar(!m_model.showFilterBar()); });
    connect(select, &QAction::triggered, this, [this] { m_model.startSelecting(); });
    connect(&m_model, &AllTasksModel::settingsChanged, this, &AllTasksToolbar::sync);
    sync();
}

bool AllTasksToolbar::event(QEvent* event)
{
    if (event->type() == environmentChangeEventType())
        sync();
    return QWidget::event(event);
}

QString AllTasksToolbar::groupSymbol() const
{
    return m_model.groupMode() == AllTasksGroupMode::flat ? QStringLiteral("rectangle.3.group")
                                                          : QStringLiteral("rectangle.3.group.fill");
}

QString AllTasksToolbar::filterSymbol() const
{
    return m_model.hasActiveFilter() ? QStringLiteral("line.3.horizontal.decrease.circle.fill")
                                     : QStringLiteral("line.3.horizontal.decrease.circle");
}

void AllTasksToolbar::sync()
{
    const AppearanceColors c = AppearanceColors::of(this);
    const IconProvider& icons = IconProvider::shared();
    const bool grouped = m_model.groupMode() != AllTasksGroupMode::flat;
    // Symbol and colour change together: flat gives the outline in secondaryText, any other mode
    // the filled symbol in emphasis.
    m_group->setIcon(icons.icon(groupSymbol(), grouped ? c.emphasis : c.secondaryText, 20));
    m_filter->setIcon(icons.icon(filterSymbol(), m_model.hasActiveFilter() ? c.emphasis : c.secondaryText, 20));
    m_more->setIcon(icons.icon("ellipsis.circle", c.secondaryText, 20));
}

} // namespace mk
