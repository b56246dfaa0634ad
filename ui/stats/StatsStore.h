#pragma once

#include "models/MKTask.h"
#include "store/StoreValues.h"

#include <QList>
#include <QObject>
#include <optional>

namespace mk {

class Clock;
class FirestoreService;
struct StatsCalculator;
struct StoreParts;

// What the statistics screen and its share sheet need of the document store:
// the combined task list, the streak and counter documents, the number of
// projects and how many tasks Today lists. The app stands it on the store's
// parts (FirestoreStatsStore); a change to any other store operation
// recompiles none of these screens.
//
// Invariant: each change signal fires whenever the store publishes the list
// or document it stands for, so a figure on screen never outlives its data.
class StatsStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QList<MKTask> allTasksIncludingShared() const = 0;
    virtual std::optional<StreakData> streakData() const = 0;
    virtual std::optional<StatsData> statsData() const = 0;
    virtual qint64 projectCount() const = 0;
    // The number of tasks Today lists, counted without ordering them.
    virtual qint64 todayTaskCount() const = 0;
    // Whether the tasks are whole: while a project's tasks move between two
    // places the lists above are held empty, and no figure is made of them.
    virtual bool tasksWhole() const { return true; }

    // The figures of the store as it is now; `clock` null: the system clock.
    StatsCalculator calculator(const Clock* clock) const;

signals:
    void tasksChanged();
    void sharedProjectTasksChanged();
    void projectsChanged();
    void streakDataChanged();
    void statsDataChanged();
};

// The statistics screen's view of the app's store.
class FirestoreStatsStore final : public StatsStore {
    Q_OBJECT
public:
    explicit FirestoreStatsStore(FirestoreService& store, QObject* parent = nullptr);

    QList<MKTask> allTasksIncludingShared() const override;
    std::optional<StreakData> streakData() const override;
    std::optional<StatsData> statsData() const override;
    qint64 projectCount() const override;
    qint64 todayTaskCount() const override;
    bool tasksWhole() const override;

private:
    const StoreParts& m_parts;
};

} // namespace mk
