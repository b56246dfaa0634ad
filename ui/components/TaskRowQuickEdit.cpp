/*
 * Builds the row's inline editor, with one line each for due date, project and priority, and hands
 * every edit to a callback in Actions instead of changing the task itself. The constructor creates
 * the widgets and their connections once; showTask() then fills them from a presenter and can be
 * called again whenever the task changes. m_updating, set by showTask() and read by the date
 * handler, separates a refresh from a user's edit. m_pills and kPills run in parallel, matched by
 * index.
 */
#include "ui/components/TaskRowQuickEdit.h"

#include "ui/components/IconProvider.h"
#include "ui/components/Identifier.h"
#include "ui/components/PixelFont.h"
#include "ui/components/PlainLabel.h"
#include "ui/theme/ColorAlpha.h"
#include "ui/theme/PopupsFollowMode.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>

namespace mk {

namespace {

// One choice on the priority line; nullopt stands for no priority.
struct PriorityPill {
    QString label;
    std::optional<TaskPriority> priority;
};
// Medium is shortened to fit its pill.
const std::array<PriorityPill, 4> kPills{{
    {QStringLiteral("None"), std::nullopt},
    {priorityName(TaskPriority::low), TaskPriority::low},
    {QStringLiteral("Med"), TaskPriority::medium},
    {priorityName(TaskPriority::high), TaskPriority::high},
}};

// The fixed size gives the three lines the same icon column, so what follows starts at the same x
// whatever the glyph's width. The parent owns the label.
QLabel* iconBox(QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setFixedSize(20, 16);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

} // namespace

TaskRowQuickEdit::TaskRowQuickEdit(Actions actions, QWidget* parent)
    : QWidget(parent),
      m_actions(std::move(actions)),
      m_dueIcon(iconBox(this)),
      m_dueLabel(new QLabel(this)),
      m_datePicker(new QDateEdit(this)),
      m_clear(new QToolButton(this)),
      m_projectIcon(iconBox(this)),
      m_projectLabel(new QLabel(this)),
      m_projectButton(new QToolButton(this)),
      m_priorityIcon(iconBox(this))
{
    auto* column = new QVBoxLayout(this);
    // The extra pixel at the top leaves room for the divider that paintEvent() draws at y = 0.
    column->setContentsMargins(12, 10 + 1, 12, 10);
    column->setSpacing(10);

    auto* due = new QHBoxLayout();
    due->setSpacing(8);
    m_dueLabel->setTextFormat(Qt::PlainText);
    m_dueLabel->setFont(pixelFont(font(), 13));
    // Must be on before calendarWidget() is called on the next line, as QDateEdit has no calendar
    // to return without the popup.
    m_datePicker->setCalendarPopup(true);
    nameCalendarArrows(m_datePicker->calendarWidget());
    m_datePicker->setDisplayFormat(QStringLiteral("d MMM yyyy"));
    m_datePicker->setFixedHeight(28);
    m_datePicker->setAccessibleName(QStringLiteral("Due Date"));
    m_clear->setAutoRaise(true);
    m_clear->setAccessibleName(QStringLiteral("Clear Due Date"));
    m_clear->setCursor(Qt::PointingHandCursor);
    due->addWidget(m_dueIcon);
    due->addWidget(m_dueLabel);
    due->addStretch(1);
    due->addWidget(m_datePicker);
    due->addWidget(m_clear);
    column->addLayout(due);
    // dateChanged fires for setDate() calls as well as for user input, hence the flag. An action
    // that was not supplied is skipped, here and in the other handlers.
    connect(m_datePicker, &QDateEdit::dateChanged, this, [this](QDate day) {
        if (!m_updating && m_actions.setDueDay)
            m_actions.setDueDay(day);
    });
    connect(m_clear, &QToolButton::clicked, this, [this] {
        if (m_actions.clearDueDate)
            m_actions.clearDueDate();
    });

    auto* project = new QHBoxLayout();
    project->setSpacing(8);
    // Project names are free text; plain format keeps one that contains markup from being rendered
    // as rich text.
    m_projectLabel->setTextFormat(Qt::PlainText);
    m_projectLabel->setFont(pixelFont(font(), 13));
    m_projectButton->setFixedSize(28, 28);
    m_projectButton->setPopupMode(QToolButton::InstantPopup);
    m_projectButton->setAccessibleName(QStringLiteral("Project"));
    m_projectButton->setCursor(Qt::PointingHandCursor);
    // setMenu() does not take ownership, so the button is made the parent. The menu starts empty
    // and showTask() fills it; InstantPopup opens it on press without a click handler.
    m_projectButton->setMenu(new QMenu(m_projectButton));
    project->addWidget(m_projectIcon);
    project->addWidget(m_projectLabel, 1);
    project->addWidget(m_projectButton);
    column->addLayout(project);

    auto* priority = new QHBoxLayout();
    priority->setSpacing(8);
    priority->addWidget(m_priorityIcon);
    auto* pills = new QHBoxLayout();
    pills->setSpacing(6);
    // Appending in table order is what lets pill() and showTask() pair m_pills[i] with kPills[i].
    for (const PriorityPill& choice : kPills) {
        auto* pill = new QPushButton(choice.label, this);
        pill->setAccessibleName(choice.label);
        pill->setCursor(Qt::PointingHandCursor);
        pill->setFlat(true);
        const std::optional<TaskPriority> value = choice.priority;
        connect(pill, &QPushButton::clicked, this, [this, value] {
            if (m_actions.setPriority)
                m_actions.setPriority(value);
        });
        pills->addWidget(pill);
        m_pills.append(pill);
    }
    priority->addLayout(pills);
    priority->addStretch(1);
    column->addLayout(priority);
}

// Looks the priority up in kPills and returns the button at that index: medium is found at 2, and
// nullopt matches the "None" pill at 0.
QPushButton* TaskRowQuickEdit::pill(const std::optional<TaskPriority>& priority) const
{
    for (qsizetype i = 0; i < qsizetype(kPills.size()); ++i)
        if (kPills[size_t(i)].priority == priority)
            return m_pills[i];
    return nullptr;
}

void TaskRowQuickEdit::showTask(const TaskRowPresenter& presenter, QDate pickerDate)
{
    const TaskRowColors& colors = presenter.colors();
    const IconProvider& icons = IconProvider::shared();
    const qreal dpr = devicePixelRatioF();
    m_divider = colors.divider;
    // HexArgb keeps the alpha, which the muted and value colours rely on: white at alpha 128
    // becomes "#80ffffff", where the default name() would give an opaque colour.
    const auto ink = [](const QColor& c) { return QStringLiteral("color: %1;").arg(c.name(QColor::HexArgb)); };

    m_dueIcon->setPixmap(icons.pixmap(u"calendar", colors.muted, 13, dpr));
    m_projectIcon->setPixmap(icons.pixmap(u"folder", colors.muted, 13, dpr));
    m_priorityIcon->setPixmap(icons.pixmap(u"flag", colors.muted, 13, dpr));

    // The date field in the mode's colours, as the editor's fields are: left
    // to the window's palette it is a dark box on the row's card.
    if (const QPalette wanted = modePalette(this); m_datePicker->palette() != wanted)
        m_datePicker->setPalette(wanted);
    m_dueLabel->setText(presenter.quickEditDueText());
    m_dueLabel->setStyleSheet(ink(presenter.quickEditDueColor()));
    // setDate() emits dateChanged before it returns. Without the flag, showing a task would be
    // reported as an edit and could give a due date to a task that has none.
    m_updating = true;
    m_datePicker->setDate(pickerDate);
    m_updating = false;
    const bool hasDate = presenter.task().dueDate.has_value();
    // The picker shows pickerDate even for a task without a date, so the label and this button
    // tell whether one is set.
    m_clear->setVisible(hasDate);
    m_clear->setIcon(icons.icon(u"xmark.circle.fill", colors.muted, 14));

    m_projectLabel->setText(presenter.quickEditProjectName());
    m_projectLabel->setStyleSheet(ink(colors.value));
    m_projectButton->setIcon(icons.icon(u"chevron.up.chevron.down", colors.muted, 11));
    m_projectButton->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 6px; background: %1; }"
                                                  "QToolButton::menu-indicator { image: none; width: 0; }")
                                       .arg(scaledAlpha(colors.muted, 0.1).name(QColor::HexArgb)));
    QMenu* menu = m_projectButton->menu();
    // Clearing deletes the actions the menu owns together with their connections, so repeated
    // calls do not pile up entries.
    menu->clear();
    for (const TaskRowProjectChoice& choice : presenter.quickEditProjectChoices()) {
        QAction* action = menu->addAction(icons.menuIcon(menu, choice.symbol), literalMnemonicText(choice.name));
        // Copied because the handler runs long after the list of choices is gone.
        const std::optional<QString> id = choice.projectId;
        connect(action, &QAction::triggered, this, [this, id] {
            if (m_actions.moveToProject)
                m_actions.moveToProject(id);
        });
    }

    for (qsizetype i = 0; i < m_pills.size(); ++i) {
        const std::optional<TaskPriority> value = kPills[size_t(i)].priority;
        // Two empty optionals compare equal, so a task without priority selects "None".
        const bool selected = presenter.task().priority == value;
        const QColor pillColor = TaskRowPresenter::pillColor(value, colors);
        QPushButton* pill = m_pills[i];
        pill->setFont(pixelFont(font(), 11, selected ? QFont::DemiBold : QFont::Normal));
        // A selected pill has white text on the full colour; an unselected low pill has a faint
        // blue fill and border. The selected border is transparent rather than absent, so
        // selecting does not change the space it takes.
        pill->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3;"
                           " border-radius: 10px; padding: 4px 10px; }")
                .arg((selected ? QColor(Qt::white) : colors.value).name(QColor::HexArgb),
                     (selected ? pillColor : scaledAlpha(pillColor, 0.1)).name(QColor::HexArgb),
                     (selected ? QColor(Qt::transparent) : scaledAlpha(pillColor, 0.2)).name(QColor::HexArgb)));
        pill->setProperty("selected", selected);
    }
    // The divider is painted by this widget itself, so a new m_divider needs a repaint of its own.
    update();
}

void TaskRowQuickEdit::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Inset by the layout's side margins: at a width of 300 the line runs from x = 12 to 288.
    p.fillRect(QRectF(12, 0, width() - 24, 1), m_divider);
}

} // namespace mk
