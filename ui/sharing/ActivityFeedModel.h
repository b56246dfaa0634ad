#pragma once

#include "models/ActivityEvent.h"
#include "platform/Timestamp.h"

#include <QList>
#include <QObject>
#include <QString>

namespace mk {

class ActivityService;
class Calendar;
class Clock;

// What the activity sheet of one shared project shows: its events grouped by
// day, newest day first, each row with its symbol, tint, sentence and time.
// Reads the activity service only; writes nothing.
class ActivityFeedModel : public QObject {
    Q_OBJECT
public:
    enum class Tint { secondary, green, red, blue, orange };

    struct Row {
        QString id;
        QString symbol;
        Tint tint = Tint::secondary;
        QString message;
        QString time;
        friend bool operator==(const Row&, const Row&) = default;
    };
    struct Section {
        Timestamp day;
        QString title;
        QList<Row> rows;
        friend bool operator==(const Section&, const Section&) = default;
    };
    struct DayGroup {
        Timestamp day;
        QList<ActivityEvent> events;
    };

    // The service must outlive the model. `clock` decides what "today" is
    // (the wall clock when null).
    ActivityFeedModel(ActivityService& service, QString projectId, const Clock* clock = nullptr,
                      QObject* parent = nullptr);

    const QString& projectId() const { return m_projectId; }
    // Each showing asks the service to follow the project; it follows once.
    void shown();

    QList<ActivityEvent> events() const;
    bool isEmpty() const { return events().isEmpty(); }
    // Recomputed at each call: the day titles follow the clock.
    QList<Section> sections() const;

    // Buckets by the start of the day of each event in `calendar`, keeping
    // the given order inside a day; later days first.
    static QList<DayGroup> groupedByDate(const QList<ActivityEvent>& events, const Calendar& calendar);
    // "Today", "Yesterday", else the medium-style date.
    static QString dateHeader(Timestamp day, Timestamp now, const Calendar& calendar);
    static Tint tintFor(ActivityEventType type);
    static Row rowFor(const ActivityEvent& event);

signals:
    void changed();

private:
    ActivityService& m_service;
    QString m_projectId;
    const Clock* m_clock;
};

} // namespace mk
