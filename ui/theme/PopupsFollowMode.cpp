#include "ui/theme/PopupsFollowMode.h"

#include "ui/theme/PopupPalette.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QEvent>
#include <QInputDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextCharFormat>
#include <QToolButton>
#include <QWidget>

namespace mk {
namespace {

constexpr char kFollowsAsMessage[] = "mk_followsModeAsMessage";

bool followsMode(const QWidget* widget)
{
    if (qobject_cast<const QMenuBar*>(widget))
        return true;
    if (!widget->isWindow())
        return false;
    if (widget->windowType() == Qt::Popup)
        return widget->parentWidget() != nullptr;
    // A box shown before any other window has no parent: it reads the
    // application's mode.
    return qobject_cast<const QMessageBox*>(widget) || qobject_cast<const QInputDialog*>(widget) ||
           widget->property(kFollowsAsMessage).toBool();
}

void setPaletteIfChanged(QWidget* widget, const QPalette& wanted)
{
    if (!widget->testAttribute(Qt::WA_SetPalette) || widget->palette() != wanted)
        widget->setPalette(wanted);
}

// A chevron in the text colour, for the calendar's month arrows: the style's
// arrows come from the desktop's icon theme, in its colours.
QIcon chevron(const QColor& colour, bool pointsLeft)
{
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        const int side = 16;
        QPixmap pixmap(QSize(side, side) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(colour, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        QPainterPath path;
        const qreal tip = pointsLeft ? 5.5 : 10.5;
        const qreal back = pointsLeft ? 10.5 : 5.5;
        path.moveTo(back, 3.5);
        path.lineTo(tip, 8.0);
        path.lineTo(back, 12.5);
        painter.drawPath(path);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// A calendar draws its header on the highlight colour and its weekend days in
// red; on the mode's surface both read as the rest of the calendar does.
void followInCalendar(QCalendarWidget* calendar, const QPalette& wanted)
{
    const QColor surface = wanted.color(QPalette::Active, QPalette::Window);
    const QColor text = wanted.color(QPalette::Active, QPalette::WindowText);
    if (auto* header = calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar"))) {
        QPalette headerColours = header->palette();
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            headerColours.setColor(group, QPalette::Highlight, surface);
            headerColours.setColor(group, QPalette::HighlightedText, text);
        }
        if (header->palette() != headerColours)
            header->setPalette(headerColours);
    }
    if (auto* back = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_prevmonth")))
        back->setIcon(chevron(text, calendar->layoutDirection() == Qt::LeftToRight));
    if (auto* forward = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth")))
        forward->setIcon(chevron(text, calendar->layoutDirection() != Qt::LeftToRight));
    for (const Qt::DayOfWeek day : {Qt::Saturday, Qt::Sunday}) {
        QTextCharFormat format = calendar->weekdayTextFormat(day);
        if (format.foreground().color() != text) {
            format.setForeground(text);
            calendar->setWeekdayTextFormat(day, format);
        }
    }
}

void follow(QWidget* widget)
{
    const QPalette wanted = modePalette(widget);
    setPaletteIfChanged(widget, wanted);
    // A list draws its rows with its own palette laid over the system's
    // menu colours (a combo box's list does under a menu-like style), and a
    // palette it only inherits from the popup counts for nothing there: each
    // list gets the colours as its own. A calendar's grid is such a list.
    for (QAbstractItemView* list : widget->findChildren<QAbstractItemView*>())
        setPaletteIfChanged(list, wanted);
    for (QCalendarWidget* calendar : widget->findChildren<QCalendarWidget*>())
        followInCalendar(calendar, wanted);
}

class PopupModeFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool shown = event->type() == QEvent::Show;
        if ((!shown && event->type() != environmentChangeEventType()) || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        // Applied at every show: the mode may have changed since the last,
        // and a combo box hands its list its own palette again when the
        // combo's changes. A change of mode reaches what shows at once.
        if (!followsMode(widget) || !hasEnvironmentAppearanceMode(widget) || (!shown && !widget->isVisible()))
            return false;
        follow(widget);
        return false;
    }
};

} // namespace

QPalette modePalette(const QWidget* widget)
{
    if (!widget || !hasEnvironmentAppearanceMode(widget))
        return widget ? widget->palette() : QGuiApplication::palette();
    return popupPalette(environmentTheme(widget), environmentAppearanceMode(widget));
}

void markFollowsModeAsMessage(QWidget* dialog)
{
    dialog->setProperty(kFollowsAsMessage, true);
}

void makePopupsFollowMode()
{
    static QPointer<PopupModeFilter> installed;
    if (installed || !qApp)
        return;
    installed = new PopupModeFilter(qApp);
    qApp->installEventFilter(installed);
}

} // namespace mk
