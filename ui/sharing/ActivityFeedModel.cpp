/*
 * Turns the activity events of one project into titled day sections of ready-to-draw rows. shown()
 * asks the service to follow the project, and the service's change signal, filtered by project id,
 * is passed on as changed(). A view then calls sections(), which reads the events afresh, groups
 * them by day and formats each row. No events are kept here, so the result always reflects what
 * the service holds at that moment.
 */
#include "ui/sharing/ActivityFeedModel.h"

#include "models/DateFormatting.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "sharing/ActivityService.h"

#include <map>

namespace mk {

ActivityFeedModel::ActivityFeedModel(ActivityService& service, QString projectId, const Clock* clock, QObject* parent)
    : QObject(parent), m_service(service), m_projectId(std::move(projectId)), m_clock(clock)
{
    // The service signals for every project it follows; without the test, activity in another
    // project would redraw this sheet.
    connect(&m_service, &ActivityService::activityEventsChanged, this, [this](const QString& changedId) {
        if (changedId == m_projectId)
            emit changed();
    });
}

void ActivityFeedModel::shown()
{
    m_service.startListening(m_projectId);
}

QList<ActivityEvent> ActivityFeedModel::events() const
{
    return m_service.events(m_projectId);
}

QList<ActivityFeedModel::DayGroup> ActivityFeedModel::groupedByDate(const QList<ActivityEvent>& events,
                                                                    const Calendar& calendar)
{
    // The map is keyed by the start of the day and sorted in descending order, which puts the
    // newest day first whatever the order of the input. Events from Tuesday 09:00, Monday 18:00
    // and Tuesday 08:00 give Tuesday with 09:00 and 08:00, then Monday with 18:00.
    std::map<Timestamp, QList<ActivityEvent>, std::greater<>> buckets;
    for (const ActivityEvent& e : events)
        buckets[calendar.startOfDay(e.createdAt)].append(e);
    QList<DayGroup> out;
    out.reserve(qsizetype(buckets.size()));
    // Bound by non-const reference so that each list can be moved out; the map is discarded right
    // after.
    for (auto& [day, dayEvents] : buckets)
        out.append(DayGroup{day, std::move(dayEvents)});
    return out;
}

QString ActivityFeedModel::dateHeader(Timestamp day, Timestamp now, const Calendar& calendar)
{
    // Counts calendar days, not spans of 24 hours. Any result other than 0 or 1, a negative one
    // included, gets the written-out date.
    const qint64 ago = calendar.daysBetween(day, now);
    if (ago == 0)
        return QStringLiteral("Today");
    if (ago == 1)
        return QStringLiteral("Yesterday");
    return DateFormatting::mediumDate().format(day);
}

ActivityFeedModel::Tint ActivityFeedModel::tintFor(ActivityEventType type)
{
    // There is no default case, so a compiler that checks enum switches can point out a newly
    // added event type; until it is listed, such a type gets the secondary tint.
    switch (type) {
    case ActivityEventType::taskCompleted: return Tint::green;
    case ActivityEventType::taskDeleted:
    case ActivityEventType::memberRemoved: return Tint::red;
    case ActivityEventType::memberJoined: return Tint::blue;
    case ActivityEventType::memberLeft: return Tint::orange;
    case ActivityEventType::taskAdded:
    case ActivityEventType::taskUncompleted:
    case ActivityEventType::taskEdited:
    case ActivityEventType::taskAssigned:
    case ActivityEventType::roleChanged: break;
    }
    return Tint::secondary;
}

ActivityFeedModel::Row ActivityFeedModel::rowFor(const ActivityEvent& event)
{
    return Row{event.id, iconName(event.type), tintFor(event.type), event.displayMessage(),
               DateFormatting::shortTime().format(event.createdAt)};
}

QList<ActivityFeedModel::Section> ActivityFeedModel::sections() const
{
    const Calendar calendar;
    // Read once for all sections, so that midnight passing during the loop cannot give two days
    // the same title.
    const Timestamp now = Clock::orSystem(m_clock).now();
    QList<Section> out;
    for (const DayGroup& group : groupedByDate(events(), calendar)) {
        Section section{group.day, dateHeader(group.day, now, calendar), {}};
        for (const ActivityEvent& e : group.events)
            section.rows.append(rowFor(e));
        out.append(std::move(section));
    }
    return out;
}

} // namespace mk
