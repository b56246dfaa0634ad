#include "ui/tasks/AllTasksFilterBar.h"

#include "ui/components/AppearanceColors.h"
#include "ui/components/IconProvider.h"
#include "ui/components/Identifier.h"
#include "ui/components/PixelFont.h"
#include "ui/components/PlainLabel.h"
#include "ui/tasks/AllTasksModel.h"
#include "ui/tasks/AllTasksStore.h"
#include "ui/tasks/FilterChip.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QActionGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>

namespace mk {

void fillChoiceMenu(QMenu* menu, const QList<std::pair<QString, QString>>& choices, const QString& current,
                    const std::function<void(const QString&)>& choose, const QString& identifier)
{
    menu->clear();
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    for (const auto& [title, value] : choices) {
        QAction* a = menu->addAction(literalMnemonicText(title));
        a->setCheckable(true);
        a->setChecked(value == current);
        if (!identifier.isEmpty())
            a->setObjectName(identifier);
        group->addAction(a);
        QObject::connect(a, &QAction::triggered, menu, [choose, v = value] { choose(v); });
    }
}

AllTasksFilterBar::AllTasksFilterBar(AllTasksModel& model, QWidget* parent) : QScrollArea(parent), m_model(model)
{
    setObjectName(QStringLiteral("allTasks_view_filterBar"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    auto* row = new QWidget;
    row->setAutoFillBackground(false);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(16, 8, 16, 8);
    h->setSpacing(8);
    m_sort = new FilterChip(QStringLiteral("arrow.up.arrow.down"), row);
    m_priority = new FilterChip(QStringLiteral("flag"), row);
    m_project = new FilterChip(QStringLiteral("folder"), row);
    m_date = new FilterChip(QStringLiteral("calendar"), row);
    m_sort->setObjectName(QStringLiteral("allTasks_chip_sort"));
    m_priority->setObjectName(QStringLiteral("allTasks_chip_priority"));
    m_project->setObjectName(QStringLiteral("allTasks_chip_project"));
    m_date->setObjectName(QStringLiteral("allTasks_chip_date"));
    // Heard by the choice they show, then by what they choose.
    m_sort->setAccessibleDescription(QStringLiteral("Sort order"));
    m_priority->setAccessibleDescription(QStringLiteral("Priority filter"));
    m_project->setAccessibleDescription(QStringLiteral("Project filter"));
    m_date->setAccessibleDescription(QStringLiteral("Status filter"));
    for (FilterChip* chip : {m_sort, m_priority, m_project, m_date}) {
        auto* menu = new QMenu(chip);
        // Filled as it opens: choosing an item rewrites the settings, and a
        // menu must not be rebuilt under the item being chosen.
        connect(menu, &QMenu::aboutToShow, this, &AllTasksFilterBar::fillMenus);
        chip->setMenu(menu);
        h->addWidget(chip);
    }
    m_clear = identified(new QPushButton(QStringLiteral("Clear"), row), QStringLiteral("allTasks_button_clearFilters"));
    m_clear->setFlat(true);
    m_clear->setCursor(Qt::PointingHandCursor);
    m_clear->setFont(pixelFont(m_clear->font(), 13, QFont::Medium));
    h->addWidget(m_clear);
    h->addStretch(1);
    setWidget(row);
    // Taking the row turned its background on; the page shows through.
    row->setAutoFillBackground(false);
    setFixedHeight(row->sizeHint().height());

    connect(m_clear, &QPushButton::clicked, this, [this] { m_model.clearFilters(); });
    connect(&m_model, &AllTasksModel::settingsChanged, this, &AllTasksFilterBar::sync);
    connect(&m_model.store(), &AllTasksStore::projectsChanged, this, &AllTasksFilterBar::sync);
    sync();
}

bool AllTasksFilterBar::event(QEvent* event)
{
    if (event->type() == environmentChangeEventType())
        sync();
    return QScrollArea::event(event);
}

void AllTasksFilterBar::fillMenus()
{
    AllTasksModel& m = m_model;
    QList<std::pair<QString, QString>> sorts;
    for (AllTasksSortMode mode : allCases<AllTasksSortMode>())
        sorts.append({rawValue(mode), rawValue(mode)});
    fillChoiceMenu(m_sort->menu(), sorts, rawValue(m.sortMode()), [&m](const QString& v) { m.setSortModeRaw(v); });

    const auto priority = m.priorityFilter();
    fillChoiceMenu(m_priority->menu(),
                   {{QStringLiteral("All Priorities"), QString()},
                    {priorityName(TaskPriority::high), rawValue(TaskPriority::high)},
                    {priorityName(TaskPriority::medium), rawValue(TaskPriority::medium)},
                    {priorityName(TaskPriority::low), rawValue(TaskPriority::low)}},
                   priority ? rawValue(*priority) : QString(), [&m](const QString& v) { m.setPriorityFilterRaw(v); });

    QList<std::pair<QString, QString>> projects{{QStringLiteral("All Projects"), AllTasksModel::kAllProjects},
                                                {QStringLiteral("Inbox"), QString()}};
    for (const Project& p : m.store().projects())
        projects.append({p.name, p.id});
    fillChoiceMenu(m_project->menu(), projects, m.projectFilterRaw(),
                   [&m](const QString& v) { m.setProjectFilterRaw(v); });

    QList<std::pair<QString, QString>> dates{{QStringLiteral("All Dates"), QString()}};
    for (AllTasksStatusFilter s : allCases<AllTasksStatusFilter>())
        dates.append({rawValue(s), rawValue(s)});
    const auto status = m.statusFilter();
    fillChoiceMenu(m_date->menu(), dates, status ? rawValue(*status) : QString(),
                   [&m](const QString& v) { m.setStatusFilterRaw(v); });
}

void AllTasksFilterBar::sync()
{
    m_sort->setLabel(m_model.sortChipText());
    m_sort->setActive(m_model.sortMode() != AllTasksSortMode::default_);
    m_priority->setLabel(m_model.priorityChipText());
    m_priority->setActive(m_model.priorityFilter().has_value());
    m_project->setLabel(m_model.projectFilterLabel());
    m_project->setActive(m_model.projectFilterRaw() != AllTasksModel::kAllProjects);
    m_project->setVisible(!m_model.store().projects().isEmpty());
    m_date->setLabel(m_model.statusChipText());
    m_date->setActive(m_model.statusFilter().has_value());
    m_clear->setVisible(m_model.hasActiveFilter());

    const QColor red(0xFF, 0x3B, 0x30, 204);
    QPalette pal = m_clear->palette();
    pal.setColor(QPalette::ButtonText, red);
    m_clear->setPalette(pal);
    m_clear->setIcon(IconProvider::shared().icon("xmark", red, 10));
}

} // namespace mk
