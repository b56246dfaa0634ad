/*
 * Builds the calendar screen: month header, weekday labels, day grid and, below them, a panel for
 * the selected day. Clicks on the header change the model only; its changed() signal then leads to
 * refresh(), which reads everything shown from the model again. Adding and opening a task go to
 * the task editor, and a row's tick goes straight to the store, whose change comes back through
 * the model. Colours take a separate path: applyColors() sets them once at the end of construction
 * and again on each environment change.
 */
#include "ui/calendar/CalendarView.h"

#include "platform/Clock.h"
#include "platform/Settings.h"
#include "ui/calendar/CalendarModel.h"
#include "ui/calendar/CalendarStore.h"
#include "ui/calendar/MonthGridView.h"
#include "ui/calendar/SymbolButton.h"
#include "ui/components/ColorRoles.h"
#include "ui/components/IconProvider.h"
#include "ui/components/InteractiveButtonStyle.h"
#include "ui/components/PixelFont.h"
#include "ui/components/TaskListView.h"
#include "ui/components/ThemedBackground.h"
#include "ui/tasks/TaskEditorLauncher.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace mk {

namespace {

// Written with the alpha value, which the plain colour name would drop.
QString cssColor(const QColor& color)
{
    return color.name(QColor::HexArgb);
}

// The empty day's big add button: a plus in a circle over "Add a task for
// this day".
class AddForDayButton : public QAbstractButton {
public:
    explicit AddForDayButton(QWidget* parent) : QAbstractButton(parent)
    {
        // One text serves the painted line, the width in sizeHint() and the accessible name.
        setText(QStringLiteral("Add a task for this day"));
        setAccessibleName(text());
        // Keeps the button at its size hint, so only the icon and its text react to clicks and not
        // the whole empty row.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Reached with Tab; a click leaves no focus ring behind.
        setFocusPolicy(Qt::TabFocus);
        InteractiveButtonStyle::apply(this);
    }
    QSize sizeHint() const override
    {
        // Measured with the same font that paintEvent() draws with; the two must stay in step or
        // the text is cut off.
        const QFontMetrics m(textFont());
        // The height is 4 above the icon, 28 for it, 8 between, the text, and 4 below. A text of
        // 150 by 18 pixels gives 166 by 62, and the width never falls below that of the icon plus
        // its margins.
        return {std::max(m.horizontalAdvance(text()), 28) + 16, 28 + 8 + m.height() + 8};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Looked up at each paint, so after a theme change a repaint is enough.
        const ColorRoles roles = ColorRoles::of(this);
        IconProvider::shared().paint(painter, QRectF((width() - 28) / 2.0, 4, 28, 28), u"plus.circle",
                                     ColorRoles::withOpacity(roles.accentMark(), 0.6));
        painter.setFont(textFont());
        painter.setPen(roles.secondaryText());
        // Starts at 40, right below the icon and the gap, matching the sum in sizeHint().
        painter.drawText(QRect(0, 4 + 28 + 8, width(), QFontMetrics(textFont()).height()), Qt::AlignCenter, text());
        if (hasFocus()) {
            painter.setPen(QPen(roles.accentMark(), 1, Qt::DotLine));
            painter.setBrush(Qt::NoBrush);
            // Moved in by half a pixel, so that the line one pixel wide falls on whole pixels and
            // is not cut at the edge.
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        }
    }

private:
    // Derived from the widget's current font on each call, so only the size is fixed and a change
    // of family is followed.
    QFont textFont() const
    {
        QFont f = font();
        f.setPixelSize(15);
        return f;
    }
};

// The month title: the displayed month's name and year; a click goes to today.
class MonthTitleButton : public QPushButton {
public:
    // Sets the shape and font only; the text comes from refresh() and the colour from
    // applyColors().
    explicit MonthTitleButton(QWidget* parent) : QPushButton(parent)
    {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setFont(pixelFont(font(), 18, QFont::DemiBold));
    }
};

} // namespace

// The order is fixed by what each step uses: the store before the model that refers to it, the
// model before the grid that reads it, and all widgets before refresh() and applyColors(), which
// touch them without checking.
CalendarView::CalendarView(const TaskRowServices& services, ConfirmationPresenter* confirmations, QWidget* parent)
    : CalendarScreen(parent), m_services(services), m_confirmations(confirmations)
{
    setObjectName(QStringLiteral("calendar_screen"));
    setWindowTitle(QStringLiteral("Calendar"));
    const Clock& clock = Clock::orSystem(m_services.clock);
    // Shared with the tick below, which may run after this screen is gone.
    m_store = std::make_shared<FirestoreCalendarStore>(*m_services.store);
    // Without a calendar in the services a default one decides the days and the zone.
    m_model = std::make_unique<CalendarModel>(*m_store, *m_services.settings, clock,
                                              m_services.calendar ? *m_services.calendar : Calendar());
    ThemedBackground::apply(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildTopStrip());
    column->addWidget(buildHeader());
    column->addWidget(buildWeekdays());

    m_grid = new MonthGridView(*m_model, this);
    auto* gridBox = new QHBoxLayout;
    gridBox->setContentsMargins(8, 0, 8, 0);
    gridBox->addWidget(m_grid);
    column->addLayout(gridBox);

    column->addSpacing(8);
    m_divider = new QFrame(this);
    m_divider->setFixedHeight(1);
    // The line is nothing but its filled background; without this the colour given in
    // applyColors() would not be drawn.
    m_divider->setAutoFillBackground(true);
    column->addWidget(m_divider);
    // The only part of the column with a stretch, so the panel takes the height the month leaves
    // over.
    column->addWidget(buildPanel(), 1);

    connect(m_model.get(), &CalendarModel::changed, this, &CalendarView::refresh);
    // The model sends no signal while it is being built, so the first fill is done by hand.
    refresh();
    applyColors();
}

CalendarView::~CalendarView() = default;

// The click only asks the model for the opposite setting. The button's symbol and colour follow in
// refresh(), so they also change when the setting is changed elsewhere.
QWidget* CalendarView::buildTopStrip()
{
    auto* strip = new QWidget(this);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(16, 8, 16, 0);
    row->addStretch(1);
    m_showCompleted = new SymbolButton(QStringLiteral("checkmark.circle.fill"), 16, QStringLiteral("Show Completed"),
                                       strip);
    m_showCompleted->setObjectName(QStringLiteral("calendar_button_showCompleted"));
    connect(m_showCompleted, &QAbstractButton::clicked, this,
            [this] { m_model->setShowCompleted(!m_model->showCompleted()); });
    row->addWidget(m_showCompleted);
    return strip;
}

QWidget* CalendarView::buildHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 12, 20, 12);
    m_previous = new SymbolButton(QStringLiteral("chevron.left"), 16, QStringLiteral("Previous Month"), header);
    m_previous->setObjectName(QStringLiteral("calendar_button_previousMonth"));
    // Made in the order they read, which is the order Tab meets them.
    m_monthTitle = new MonthTitleButton(header);
    m_monthTitle->setObjectName(QStringLiteral("calendar_button_monthTitle"));
    m_next = new SymbolButton(QStringLiteral("chevron.right"), 16, QStringLiteral("Next Month"), header);
    m_next->setObjectName(QStringLiteral("calendar_button_nextMonth"));
    connect(m_previous, &QAbstractButton::clicked, this, [this] { m_model->changeMonth(-1); });
    connect(m_next, &QAbstractButton::clicked, this, [this] { m_model->changeMonth(1); });
    connect(m_monthTitle, &QAbstractButton::clicked, this, [this] { m_model->goToToday(); });
    row->addWidget(m_previous);
    // Equal stretches on both sides keep the title between the arrows in the middle, however long
    // the month's name is.
    row->addStretch(1);
    row->addWidget(m_monthTitle);
    row->addStretch(1);
    row->addWidget(m_next);
    return header;
}

QWidget* CalendarView::buildWeekdays()
{
    auto* strip = new QWidget(this);
    auto* row = new QHBoxLayout(strip);
    // The same side margins as the box around the grid, so that the labels stand over their
    // columns.
    row->setContentsMargins(8, 0, 8, 4);
    row->setSpacing(0);
    for (const QString& day : CalendarModel::daysOfWeek()) {
        auto* label = new QLabel(day, strip);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setFont(pixelFont(label->font(), 12, QFont::Medium));
        // With the labels' own widths ignored and equal stretches, all seven columns come out the
        // same width, whatever the letters in them.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(label, 1);
        m_weekdays.append(label);
    }
    return strip;
}

// Nests two stacks: the outer one switches between the hint and the day panel, the inner one
// between the empty day's button and the list. The heading, the count and the small add button sit
// outside the inner stack, so they stay in place for both.
QWidget* CalendarView::buildPanel()
{
    m_panels = new QStackedWidget(this);

    m_noSelection = new QWidget(m_panels);
    auto* hint = new QVBoxLayout(m_noSelection);
    hint->setContentsMargins(0, 40, 0, 0);
    m_noSelectionText = new QLabel(QStringLiteral("Tap a day to see tasks"), m_noSelection);
    m_noSelectionText->setAlignment(Qt::AlignHCenter);
    QFont hf = m_noSelectionText->font();
    hf.setPixelSize(15);
    m_noSelectionText->setFont(hf);
    hint->addWidget(m_noSelectionText);
    // Takes up the spare height, so the hint stays near the top instead of being spread over the
    // panel.
    hint->addStretch(1);
    m_panels->addWidget(m_noSelection);

    m_dayPanel = new QWidget(m_panels);
    auto* day = new QVBoxLayout(m_dayPanel);
    day->setContentsMargins(0, 0, 0, 0);
    day->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 4);
    m_heading = new QLabel(m_dayPanel);
    m_heading->setObjectName(QStringLiteral("calendar_text_selectedDay"));
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setFont(pixelFont(m_heading->font(), 15, QFont::DemiBold));
    m_count = new QLabel(m_dayPanel);
    m_count->setObjectName(QStringLiteral("calendar_text_taskCount"));
    m_count->setTextFormat(Qt::PlainText);
    QFont countFont = m_count->font();
    countFont.setPixelSize(13);
    m_count->setFont(countFont);
    m_add = new SymbolButton(QStringLiteral("plus.circle.fill"), 22, QStringLiteral("Add Task"), m_dayPanel);
    m_add->setObjectName(QStringLiteral("calendar_button_addTask"));
    // This button and the large one for an empty day lead to the same method.
    connect(m_add, &QAbstractButton::clicked, this, &CalendarView::addTaskForDay);
    header->addWidget(m_heading);
    header->addStretch(1);
    header->addWidget(m_count);
    header->addSpacing(8);
    header->addWidget(m_add);
    day->addLayout(header);

    m_dayContent = new QStackedWidget(m_dayPanel);
    m_emptyDay = new QWidget(m_dayContent);
    auto* empty = new QVBoxLayout(m_emptyDay);
    empty->setContentsMargins(0, 20, 0, 0);
    empty->setSpacing(8);
    m_emptyAdd = new AddForDayButton(m_emptyDay);
    m_emptyAdd->setObjectName(QStringLiteral("calendar_button_addTaskEmpty"));
    connect(m_emptyAdd, &QAbstractButton::clicked, this, &CalendarView::addTaskForDay);
    empty->addWidget(m_emptyAdd, 0, Qt::AlignHCenter);
    empty->addStretch(1);
    m_dayContent->addWidget(m_emptyDay);

    m_list = new TaskListView(m_services, m_dayContent);
    m_list->setObjectName(QStringLiteral("calendar_list_tasks"));
    // The tick runs after the row's fade, when this screen may be gone: it
    // holds on to the store only.
    m_list->setRowActions([store = m_store](const MKTask& task) { CalendarModel::toggleCompletion(*store, task); },
                          [this](const MKTask& task) { openTask(task); });
    m_dayContent->addWidget(m_list);
    day->addWidget(m_dayContent, 1);
    m_panels->addWidget(m_dayPanel);
    return m_panels;
}

// Sees the two stacks as one: the hint, or else whichever page of the day panel is in front.
QWidget* CalendarView::currentPanel() const
{
    if (m_panels->currentWidget() == m_noSelection)
        return m_noSelection;
    return m_dayContent->currentWidget();
}

// Brings every part that depends on the model up to date, whatever it was that changed. It only
// reads the model: a change made from here would send changed() and call it again.
void CalendarView::refresh()
{
    // Set only when it differs, since most changes leave the month as it is and a new text would
    // lay out the header again for nothing.
    if (m_monthTitle->text() != m_model->monthTitle())
        m_monthTitle->setText(m_model->monthTitle());
    m_showCompleted->setSymbol(m_model->showCompleted() ? QStringLiteral("checkmark.circle.fill")
                                                        : QStringLiteral("checkmark.circle"));
    const auto selected = m_model->selectedDate();
    const ColorRoles roles = ColorRoles::of(this);
    // The colour depends on the setting as well as the theme, so it is set here and in
    // applyColors(); both must use the same rule.
    m_showCompleted->setColor(m_model->showCompleted() ? roles.accentMark() : roles.secondaryText());
    // Without a selection the day panel is hidden, so its old heading and rows can stay as they
    // are until a day is selected.
    if (!selected) {
        m_panels->setCurrentWidget(m_noSelection);
        return;
    }
    m_panels->setCurrentWidget(m_dayPanel);
    m_heading->setText(m_model->selectedDateLabel(*selected));
    m_count->setText(m_model->countText());

    // A reference to the model's own list, which the next rebuild clears; it must not be kept
    // beyond this call.
    const QList<MKTask>& tasks = m_model->selectedDateTasks();
    if (tasks.isEmpty()) {
        m_dayContent->setCurrentWidget(m_emptyDay);
    } else {
        m_dayContent->setCurrentWidget(m_list);
    }
    // Also done for an empty day: the list then gets the spacer alone, so no rows of the day
    // before remain in it behind the button.
    QList<TaskListEntry> entries;
    // One more than the tasks, for the spacer in front.
    entries.reserve(tasks.size() + 1);
    entries.append(TaskListEntry::spacer(QStringLiteral("top"), 4));
    for (const MKTask& task : tasks)
        entries.append(TaskListEntry::row(task, false));
    m_list->setEntries(entries);
}

void CalendarView::openTask(const MKTask& task)
{
    openEditor(task, false);
}

// The model gives no task without a selection, and then no editor opens. Otherwise the editor gets
// a task that is not in the store yet, marked as new.
void CalendarView::addTaskForDay()
{
    if (const auto task = m_model->newTaskForSelectedDate())
        openEditor(*task, true);
}

// Both ways into the editor meet here; isNewTask tells it whether the task already exists.
void CalendarView::openEditor(const MKTask& task, bool isNewTask)
{
    openTaskEditor(m_services, m_confirmations, task, isNewTask, this);
}

// A spontaneous event comes from the window system, for example when a minimised window is
// restored, and leaves the selection alone. Otherwise only the selection moves to today: a month
// the user has paged to stays displayed.
void CalendarView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The screen opens on today, whatever was selected before.
    if (!event->spontaneous())
        m_model->selectToday();
}

// Runs at the end of the constructor and, through CalendarScreen::event(), on each environment
// change. It needs every widget to exist and the model to be set, as the colour of the
// show-completed button depends on it.
void CalendarView::applyColors()
{
    const ColorRoles roles = ColorRoles::of(this);
    m_previous->setColor(roles.accentMark());
    m_next->setColor(roles.accentMark());
    m_add->setColor(roles.accentMark());
    m_showCompleted->setColor(m_model->showCompleted() ? roles.accentMark() : roles.secondaryText());
    const QString titleSheet = QStringLiteral("QPushButton { color: %1; border: none; background: transparent; }")
                                   .arg(cssColor(roles.primaryText()));
    // Setting a style sheet makes Qt style the widget again, so an unchanged one is skipped.
    if (m_monthTitle->styleSheet() != titleSheet)
        m_monthTitle->setStyleSheet(titleSheet);
    for (QLabel* label : m_weekdays)
        ColorRoles::setTextColor(label, roles.secondaryText());
    ColorRoles::setTextColor(m_count, roles.secondaryText());
    ColorRoles::setTextColor(m_noSelectionText, roles.secondaryText());
    ColorRoles::setTextColor(m_heading, roles.primaryText());
    // Changes a copy of the frame's palette and sets it back, so that only the background role
    // differs.
    QPalette divider = m_divider->palette();
    divider.setColor(QPalette::Window, roles.cardBorder());
    m_divider->setPalette(divider);
    // The button reads its colours while painting, so there is nothing to set, only a repaint to
    // ask for.
    m_emptyAdd->update();
    m_grid->update();
}

} // namespace mk
