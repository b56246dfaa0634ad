/*
 * Shows the sort, priority and project settings as chips and lets the user change them through
 * menus. The bar keeps no copy of a setting: a menu choice writes a raw value to the model, and
 * refresh() restyles the chips from the model when its filters, the store's projects or the
 * environment change. The menus are filled apart from that, just before one opens. Each chip
 * carries its menu and its active state as dynamic properties, which menuOf() and isActive() read
 * back.
 */
#include "ui/today/TodayFilterBar.h"

#include "models/RawEnum.h"
#include "ui/components/IconProvider.h"
#include "ui/components/PixelFont.h"
#include "ui/components/PlainLabel.h"
#include "ui/components/SystemColors.h"
#include "ui/theme/ThemeEnvironment.h"
#include "ui/today/TodayColors.h"
#include "ui/today/TodayModel.h"
#include "ui/today/TodayStore.h"

#include <QHBoxLayout>
#include <QMenu>

namespace mk {

namespace {

// Written by styleChip(), read by isActive().
const char* const kActive = "mkChipActive";

const char* const kMenu = "mkChipMenu";

// The menu opens from a click rather than as the button's own popup, which
// would reserve room for an arrow the chips do not draw.
QToolButton* makeChip(const QString& name, QWidget* parent)
{
    // The chip owns its menu, so both go together.
    auto* chip = new QToolButton(parent);
    chip->setAccessibleName(name);
    chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    chip->setCursor(Qt::PointingHandCursor);
    auto* menu = new QMenu(chip);
    // Stored as QObject*, the very type menuOf() asks for before it casts; the two must agree.
    chip->setProperty(kMenu, QVariant::fromValue(static_cast<QObject*>(menu)));
    QObject::connect(chip, &QToolButton::clicked, menu,
                     [chip, menu] { menu->popup(chip->mapToGlobal(QPoint(0, chip->height() + 2))); });
    return chip;
}

QAction* choice(QMenu* menu, const QString& text, bool current, std::function<void()> write)
{
    // The current choice is marked by an icon and by the action's data, not by a checked state, so
    // a click toggles nothing by itself. The menu is the connection's context and owns the action,
    // so clearing the menu drops both.
    QAction* a = menu->addAction(text);
    if (current)
        a->setIcon(IconProvider::shared().menuIcon(menu, u"checkmark", std::nullopt, 14));
    a->setCheckable(false);
    a->setData(current);
    QObject::connect(a, &QAction::triggered, menu, std::move(write));
    return a;
}

} // namespace

TodayFilterBar::TodayFilterBar(TodayModel& model, QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_sort(makeChip(QStringLiteral("Sort"), this)),
      m_priority(makeChip(QStringLiteral("Priority"), this)),
      m_project(makeChip(QStringLiteral("Project"), this)),
      m_clear(new QToolButton(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(8);
    row->addWidget(m_sort);
    row->addWidget(m_priority);
    row->addWidget(m_project);
    row->addWidget(m_clear);
    row->addStretch();
    m_clear->setText(QStringLiteral("Clear"));
    m_clear->setAccessibleName(QStringLiteral("Clear"));
    m_clear->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_clear->setCursor(Qt::PointingHandCursor);
    connect(m_clear, &QToolButton::clicked, this, [this] { m_model.clearFilters(); });
    // aboutToShow comes before the menu is laid out, so it opens with the present projects and
    // check marks. Opening one menu refills all three.
    for (QToolButton* chip : {m_sort, m_priority, m_project})
        connect(menuOf(chip), &QMenu::aboutToShow, this, &TodayFilterBar::fillMenus);
    connect(&m_model, &TodayModel::filtersChanged, this, &TodayFilterBar::refresh);
    connect(&m_model.store(), &TodayStore::projectsChanged, this, &TodayFilterBar::refresh);
    refresh();
    // Gives menuOf() filled menus even before the first opening.
    fillMenus();
}

bool TodayFilterBar::isActive(const QToolButton* chip)
{
    // A chip not yet styled has no such property and reads as false.
    return chip->property(kActive).toBool();
}

QMenu* TodayFilterBar::menuOf(const QToolButton* chip)
{
    // Null for a button without a menu, such as "Clear"; callers here pass only chips from
    // makeChip().
    return qobject_cast<QMenu*>(chip->property(kMenu).value<QObject*>());
}

void TodayFilterBar::styleChip(QToolButton* chip, const QString& icon, const QString& text, bool active)
{
    const TodayColors c = TodayColors::of(environmentTheme(this), environmentAppearanceMode(this));
    const QColor ink = active ? QColor(Qt::white) : c.dimmed;
    chip->setProperty(kActive, active);
    // Qt reads "&" in a button's text as a shortcut mark, and a project's name may hold one. The
    // width below is therefore measured on the plain text.
    chip->setText(literalMnemonicText(text));
    chip->setIcon(QIcon(IconProvider::shared().pixmap(icon, ink, 11, devicePixelRatioF())));
    chip->setIconSize(QSize(11, 11));
    // The tool button's own hint leaves room it never uses: the chip is as
    // wide as its icon, the gap and its text, inset 10 px each side.
    const QFont font = pixelFont(chip->font(), 13, QFont::Medium);
    // Size and weight repeat those of the style sheet below, so the measured width fits the drawn
    // text; change them together.
    chip->setFont(font);
    const QString shown = QString(text);
    // Icon 11, gap 4, padding 20 and 2 more: a text 50 pixels wide gives a chip of 87. The icon
    // size and the style sheet's padding must match these numbers.
    chip->setFixedWidth(11 + 4 + QFontMetrics(font).horizontalAdvance(shown) + 20 + 2);
    chip->setStyleSheet(QStringLiteral("QToolButton { font-size: 13px; font-weight: 500; padding: 6px 10px;"
                                       " border: none; border-radius: 13px; color: %1; background: %2; }")
                            .arg(cssColor(ink), active ? cssColor(c.accent) : QStringLiteral("transparent")));
}

void TodayFilterBar::refresh()
{
    const TodaySortMode mode = m_model.sortMode();
    styleChip(m_sort, QStringLiteral("arrow.up.arrow.down"), rawValue(mode), mode != TodaySortMode::default_);
    // Without a value the chip shows its own name and stays inactive.
    const auto priority = m_model.priorityFilter();
    styleChip(m_priority, QStringLiteral("flag"), priority ? priorityName(*priority) : QStringLiteral("Priority"),
              priority.has_value());
    // Inbox counts as a filter too: only the all-projects key leaves this chip inactive.
    styleChip(m_project, QStringLiteral("folder"), m_model.projectFilterLabel(),
              m_model.projectFilterRaw() != todayKeys::allProjects);
    // Only the chip is hidden; the stored project filter is not touched.
    m_project->setVisible(!m_model.store().projects().isEmpty());

    const QColor red = withAlpha(systemColors::red(), 0.8);
    m_clear->setIcon(QIcon(IconProvider::shared().pixmap(u"xmark", red, 10, devicePixelRatioF())));
    m_clear->setIconSize(QSize(10, 10));
    m_clear->setStyleSheet(QStringLiteral("QToolButton { font-size: 13px; font-weight: 500; padding: 6px 10px;"
                                          " border: none; background: transparent; color: %1; }")
                               .arg(cssColor(red)));
    // The model decides what counts as set, not the chips' active states.
    m_clear->setVisible(m_model.hasActiveFilter());
}

void TodayFilterBar::fillMenus()
{
    QMenu* sort = menuOf(m_sort);
    // Emptied first, since each opening would otherwise add the choices again.
    sort->clear();
    const TodaySortMode current = m_model.sortMode();
    for (TodaySortMode mode : RawEnum<TodaySortMode>::cases) {
        const QString raw = rawValue(mode);
        choice(sort, raw, mode == current, [this, raw] { m_model.setSortModeRaw(raw); });
    }

    QMenu* priority = menuOf(m_priority);
    priority->clear();
    const auto chosen = m_model.priorityFilter();
    choice(priority, QStringLiteral("All Priorities"), !chosen, [this] { m_model.setPriorityFilterRaw(QString()); });
    for (TaskPriority level : allCases<TaskPriority>()) {
        // Captured by value: the choice runs long after this loop has ended.
        const QString raw = rawValue(level);
        choice(priority, priorityName(level), chosen == level, [this, raw] { m_model.setPriorityFilterRaw(raw); });
    }

    QMenu* project = menuOf(m_project);
    project->clear();
    const QString raw = m_model.projectFilterRaw();
    choice(project, QStringLiteral("All Projects"), raw == todayKeys::allProjects,
           [this] { m_model.setProjectFilterRaw(todayKeys::allProjects); });
    // For projects an empty value means the Inbox and "all" has a key of its own, while for
    // priorities above the empty value means all.
    choice(project, QStringLiteral("Inbox"), raw.isEmpty(), [this] { m_model.setProjectFilterRaw(QString()); });
    for (const Project& p : m_model.store().projects()) {
        // A copy of the id, as the store's list may change while the menu is open.
        const QString id = p.id;
        choice(project, literalMnemonicText(p.name), raw == id, [this, id] { m_model.setProjectFilterRaw(id); });
    }
}

bool TodayFilterBar::event(QEvent* event)
{
    // Icons and style sheets hold colours fixed when they were made, so a new theme or mode needs
    // them made again.
    if (event->type() == environmentChangeEventType())
        refresh();
    return QWidget::event(event);
}

} // namespace mk
