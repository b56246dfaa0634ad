/*
 * Builds a row of chips that control a project list's sort order and priority filter, plus a
 * button that resets both. Clicks change nothing here directly: they call the model, whose
 * stateChanged signal runs sync(), and sync() redraws labels, active marks and the clear button
 * from the model's values. The bar keeps no copy of the sort mode or filter.
 */
#include "ui/projects/ProjectDetailFilterBar.h"

#include "ui/components/IconProvider.h"
#include "ui/components/Identifier.h"
#include "ui/components/PixelFont.h"
#include "ui/projects/ProjectDetailModel.h"
#include "ui/tasks/FilterChip.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

namespace mk {

namespace {

// Alpha 204 of 255 is 80% opacity.
const QColor kClearRed(0xFF, 0x3B, 0x30, 204);

} // namespace

ProjectDetailFilterBar::ProjectDetailFilterBar(ProjectDetailModel& model, QWidget* parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("projectDetail_view_filterBar"));
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(16, 8, 16, 8);
    h->setSpacing(8);

    m_sort = new FilterChip(QStringLiteral("arrow.up.arrow.down"), this);
    m_menu = new QMenu(m_sort);
    for (const TaskSortMode mode : allCases<TaskSortMode>()) {
        QAction* item = m_menu->addAction(rawValue(mode));
        item->setCheckable(true);
        // sync() finds the action of the current mode by this number, so it must stay the enum's
        // integer value.
        item->setData(int(mode));
        connect(item, &QAction::triggered, this, [this, mode] { m_model.setSortMode(mode); });
    }
    m_sort->setMenu(m_menu);
    m_sort->setAccessibleDescription(QStringLiteral("Sort order"));
    h->addWidget(m_sort);

    // The order matters: sync() addresses high, medium and low as chips 1, 2 and 3, and
    // priorityChip() exposes the same indexes.
    const std::pair<QString, std::optional<TaskPriority>> chips[4] = {
        {QStringLiteral("All"), std::nullopt},
        {priorityName(TaskPriority::high), TaskPriority::high},
        {priorityName(TaskPriority::medium), TaskPriority::medium},
        {priorityName(TaskPriority::low), TaskPriority::low}};
    for (int i = 0; i < 4; ++i) {
        m_chips[i] = new FilterChip(QString(), this);
        m_chips[i]->setLabel(chips[i].first);
        m_chips[i]->setAccessibleDescription(QStringLiteral("Priority filter"));
        const std::optional<TaskPriority> priority = chips[i].second;
        // "All" passes no priority, which removes the filter, while pressing the active priority
        // again also removes it; the model decides which applies.
        connect(m_chips[i], &QToolButton::clicked, this, [this, priority] { m_model.pressPriorityChip(priority); });
        h->addWidget(m_chips[i]);
    }

    m_clear = identified(new QToolButton(this), QStringLiteral("projectDetail_button_clearFilters"));
    m_clear->setText(QStringLiteral("Clear"));
    m_clear->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_clear->setIconSize(QSize(10, 10));
    m_clear->setAutoRaise(true);
    m_clear->setCursor(Qt::PointingHandCursor);
    m_clear->setFont(pixelFont(m_clear->font(), 13, QFont::Medium));
    // HexArgb keeps the alpha in the style sheet, giving #ccff3b30; the default name format would
    // drop it and make the text opaque.
    m_clear->setStyleSheet(
        QStringLiteral("QToolButton { border: none; background: transparent; padding: 6px 10px; color: %1; }")
            .arg(kClearRed.name(QColor::HexArgb)));
    m_clear->setIcon(IconProvider::shared().icon("xmark", kClearRed, 10));
    connect(m_clear, &QToolButton::clicked, this, [this] { m_model.clearFilters(); });
    h->addWidget(m_clear);
    h->addStretch(1);

    connect(&m_model, &ProjectDetailModel::stateChanged, this, &ProjectDetailFilterBar::sync);
    // The model sends no signal on connection, so the first state is drawn by hand.
    sync();
}

void ProjectDetailFilterBar::sync()
{
    const TaskSortMode mode = m_model.sortMode();
    m_sort->setLabel(rawValue(mode));
    // Manual is the resting order, so the chip is highlighted for the other modes only.
    m_sort->setActive(mode != TaskSortMode::manual);
    for (QAction* item : m_menu->actions())
        item->setChecked(item->data().toInt() == int(mode));
    const std::optional<TaskPriority> filter = m_model.priorityFilter();
    // "All" is never drawn active.
    m_chips[1]->setActive(filter == TaskPriority::high);
    m_chips[2]->setActive(filter == TaskPriority::medium);
    m_chips[3]->setActive(filter == TaskPriority::low);
    // A sort order other than manual is enough to show the button, even with no priority chosen.
    m_clear->setVisible(m_model.filtersActive());
}

bool ProjectDetailFilterBar::event(QEvent* event)
{
    if (event->type() == environmentChangeEventType())
        update();
    return QWidget::event(event);
}

} // namespace mk
