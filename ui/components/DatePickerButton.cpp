/*
 * Draws a task row's date button and carries a picked day back to the store. A click builds a
 * DateSheet from the current task and gives it two callbacks that own copies of all they need, so
 * they work without the button. Icon name and colour come from TaskRowPresenter, which also makes
 * the changed task that is written. Calendar and clock come from the services, with system ones as
 * fallback.
 */
#include "ui/components/DatePickerButton.h"

#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "ui/components/DateSheet.h"
#include "ui/components/DisabledLook.h"
#include "ui/components/IconProvider.h"
#include "ui/components/SheetPresenter.h"
#include "ui/components/TaskRowPresenter.h"
#include "ui/components/TaskRowStore.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QEvent>
#include <QPainter>

namespace mk {

namespace {

const Calendar& calendarOf(const TaskRowServices& services)
{
    if (services.calendar)
        return *services.calendar;
    // Static because a reference is returned: the fallback must outlive the call.
    static const Calendar current;
    return current;
}

Timestamp nowOf(const TaskRowServices& services)
{
    return Clock::orSystem(services.clock).now();
}

QDate dayOf(Timestamp t, const Calendar& calendar)
{
    const DateFields f = calendar.fields(t);
    return QDate(f.year, f.month, f.day);
}

} // namespace

DatePickerButton::DatePickerButton(const TaskRowServices& services, std::shared_ptr<TaskRowStore> store,
                                   QWidget* parent)
    : QAbstractButton(parent), m_services(services), m_store(std::move(store))
{
    setFixedSize(kSide, kSide);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(QStringLiteral("Pick a Date"));
    connect(this, &QAbstractButton::clicked, this, &DatePickerButton::showSheet);
}

void DatePickerButton::setTask(const MKTask& task)
{
    // Compared before m_task is overwritten, or the change would go unseen. Moving a date from one
    // day to another keeps the icon and needs no repaint here.
    const bool iconChanges = task.dueDate.has_value() != m_task.dueDate.has_value();
    m_task = task;
    if (iconChanges)
        update();
}

QString DatePickerButton::symbolName() const
{
    TaskRowPresenter::Context context;
    return TaskRowPresenter(m_task, context).dateButtonSymbol();
}

QColor DatePickerButton::iconColor() const
{
    TaskRowPresenter::Context context;
    context.theme = environmentTheme(this);
    context.mode = environmentAppearanceMode(this);
    return TaskRowPresenter(m_task, context).dateButtonColor();
}

bool DatePickerButton::event(QEvent* event)
{
    // A theme or appearance change alters the icon's colour without touching the task, so it needs
    // its own repaint.
    if (event->type() == environmentChangeEventType())
        update();
    return QAbstractButton::event(event);
}

void DatePickerButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    const QColor ink = isEnabled() ? iconColor() : disabledColor(iconColor());
    // Centres a 15-pixel icon: in the 28-pixel button the centre is 14, so it spans 6.5 to 21.5.
    // The QRectF matters, as QRect::center() would round to 13.
    IconProvider::shared().paintCached(p, QRectF(box.center().x() - 7.5, box.center().y() - 7.5, 15, 15), symbolName(),
                                       ink);
}

void DatePickerButton::showSheet()
{
    const Calendar& calendar = calendarOf(m_services);
    // With no due date the present moment stands in, so the calendar opens on today.
    const QDate selected = dayOf(m_task.dueDate.value_or(nowOf(m_services)), calendar);
    const TaskRowColors colors = TaskRowColors::of(environmentTheme(this), environmentAppearanceMode(this));
    auto* sheet = new DateSheet(selected, m_task.dueDate.has_value(), colors.accent);
    // The copy written is the task as the row held it when the sheet opened.
    const MKTask task = m_task;
    // The sheet keeps the door: the row may be rebuilt while it is open.
    const std::shared_ptr<TaskRowStore> store = m_store;
    // Copied like the task and the store, so that the callbacks never reach for `this`.
    const TaskRowServices services = m_services;
    sheet->setOnDone([store, task, services](QDate day) {
        if (!store)
            return;
        const Calendar& cal = calendarOf(services);
        const auto start = cal.date({day.year(), day.month(), day.day()});
        // The calendar may have no moment for the chosen day; then nothing is written.
        if (!start)
            return;
        // The time is read again here, so the change is stamped with the moment of Done, not of
        // opening.
        store->updateTask(TaskRowPresenter::withDueDay(task, *start, nowOf(services), cal));
    });
    sheet->setOnRemove([store, task, services] {
        if (store)
            store->updateTask(TaskRowPresenter::withoutDueDate(task, nowOf(services)));
    });
    // A guarded pointer: openSheet() turns null by itself once the sheet is deleted.
    m_sheet = sheet;
    SheetPresenter& sheets = SheetPresenter::orWindowModal(m_services.sheets);
    sheets.presentSheet(sheet, window());
}

} // namespace mk
