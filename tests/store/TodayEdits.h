#pragma once

// Seeded random edits of Ann's tasks through her store, of every kind that
// can move a task into, out of or along Today's order: tasks added, renamed
// (into ties and out of them), rescheduled (across midnight too), timed,
// given or taken a priority, completed and reopened, moved between
// projects (into one hidden from Today, into and out of a shared one),
// deleted here or elsewhere, several at once, and another client's writes
// delivered to her own and to a shared project's tree. Each turn's steps are
// written out, so a failure names the seed and what the turn did.
#include "Records.h"
#include "WriteTest.h"
#include "platform/Calendar.h"
#include "store/FirestoreService.h"
#include "store/KeptTodayQuery.h"
#include "store/StoreParts.h"
#include "store/TaskCompletion.h"
#include "store/TodayQuery.h"

#include <QHash>
#include <QMap>

#include <QRandomGenerator>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

namespace mk::test {

class TodayEdits {
public:
    struct Services {
        FirestoreService* store = nullptr;
        // Another client's write of a task document (none: its removal),
        // delivered when the event loop next turns.
        std::function<void(const QString& path, const std::optional<MKTask>& task)> elsewhere;
        // Berlin's wall clock `days` after the test's current day.
        std::function<Timestamp(int days, int hour, int minute)> at;
        std::function<Timestamp()> now;
    };

    // Ann's own tasks ("t00"…), a shared project's ("s00"…) and a shared
    // copy of one of her own, written from elsewhere before she listens;
    // the projects "pi" (her Inbox), "work", "hidden" (from Today and the
    // Inbox) and the shared "sp" are the caller's.
    static constexpr int kOwnTasks = 36;
    static constexpr int kSharedTasks = 8;
    static inline const QString kShared = QStringLiteral("sp");

    TodayEdits(Services services, quint32 seed) : m_services(std::move(services)), m_random(seed) {}

    void putStartingTasks()
    {
        for (int i = 0; i < kOwnTasks; ++i) {
            MKTask t = fresh(QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0')));
            if (i % 5 == 2)
                t.projectId = QStringLiteral("pi");
            m_services.elsewhere(ownPath(t.id), t);
        }
        for (int i = 0; i < kSharedTasks; ++i) {
            MKTask t = fresh(QStringLiteral("s%1").arg(i, 2, 10, QLatin1Char('0')));
            t.projectId = kShared;
            m_services.elsewhere(sharedPath(t.id), t);
        }
        // The same id in both trees: the copy edited last is the one listed.
        MKTask copy = fresh(QStringLiteral("t03"));
        copy.projectId = kShared;
        copy.updatedAt = m_services.now().addSeconds(1);
        m_services.elsewhere(sharedPath(copy.id), copy);
    }

    // One turn's edits: mostly one (the path that may keep a task in its
    // row), else several or a bulk action. Written, not yet delivered.
    std::string turn()
    {
        m_steps.str({});
        m_projectParts = false;
        const int edits = m_random.bounded(5) < 3 ? 1 : 2 + int(m_random.bounded(4));
        for (int e = 0; e < edits; ++e)
            edit();
        return m_steps.str();
    }
    // Whether the last turn changed what the query reads of a project (it
    // cannot follow that: it is built afresh).
    bool changedProjectParts() const { return m_projectParts; }

private:
    static QString ownPath(const QString& id) { return QStringLiteral("mk_users/ann/tasks/") + id; }
    static QString sharedPath(const QString& id) { return QStringLiteral("mk_shared_projects/sp/tasks/") + id; }

    // A title, due day and time, priority and sort order drawn from few
    // values, so every key ties often and the places decide.
    MKTask fresh(const QString& id)
    {
        MKTask t = makeTask(id, {}, m_services.now());
        t.title = title();
        t.dueDate = due();
        t.dueTime = time();
        t.priority = priority();
        t.sortOrder = m_random.bounded(3);
        return t;
    }
    QString title()
    {
        static const QStringList titles{"Task 1", "task 1", "Task 2", "Task 10", "Äpfel", "apples", "Zebra", "Mail"};
        return titles[m_random.bounded(titles.size())];
    }
    std::optional<Timestamp> due()
    {
        if (m_random.bounded(6) == 0)
            return std::nullopt;
        static const int hours[] = {0, 9, 12, 23};
        return m_services.at(int(m_random.bounded(-3, 6)), hours[m_random.bounded(4)], 30 * int(m_random.bounded(2)));
    }
    std::optional<QString> time()
    {
        static const QStringList times{"", "", "08:00", "08:00", "17:30", "23:59", "07:15"};
        const QString t = times[m_random.bounded(times.size())];
        return t.isEmpty() ? std::nullopt : std::optional(t);
    }
    std::optional<TaskPriority> priority()
    {
        const int p = int(m_random.bounded(4));
        return p == 3 ? std::nullopt : std::optional(TaskPriority(p));
    }
    std::optional<QString> project()
    {
        static const QStringList projects{"", "", "pi", "work", "hidden", "sp"};
        const QString p = projects[m_random.bounded(projects.size())];
        return p.isEmpty() ? std::nullopt : std::optional(p);
    }

    // A task Ann's store lists: her own or the shared project's.
    std::optional<MKTask> pick()
    {
        FirestoreService& store = *m_services.store;
        const QList<MKTask> shared = store.sharedProjectTasks().value(kShared);
        const qsizetype count = store.tasks().size() + shared.size();
        if (count == 0)
            return std::nullopt;
        const qsizetype i = m_random.bounded(count);
        return i < store.tasks().size() ? store.tasks()[i] : shared[i - store.tasks().size()];
    }

    void edit()
    {
        FirestoreService& store = *m_services.store;
        const int kind = int(m_random.bounded(24));
        if (kind == 0) {
            MKTask t = fresh(QStringLiteral("n%1").arg(m_added++, 3, 10, QLatin1Char('0')));
            t.projectId = project();
            m_steps << "add " << t.id.toStdString() << "; ";
            store.addTask(t, false);
            return;
        }
        if (kind == 1) {
            for (Project p : store.projects())
                if (p.id == QStringLiteral("work")) {
                    p.hideFromToday = !p.hideFromToday;
                    m_steps << "work " << (p.hideFromToday ? "hidden" : "shown") << "; ";
                    store.updateProject(p);
                    m_projectParts = true;
                }
            return;
        }
        if (kind == 2) {
            QList<MKTask> some;
            for (int i = int(m_random.bounded(2, 5)); i > 0; --i)
                if (const auto t = pick())
                    some.append(*t);
            const bool complete = m_random.bounded(2);
            const std::optional<QString> to = project();
            m_steps << (complete ? "complete" : "move to " + to.value_or("none").toStdString());
            for (const MKTask& t : some)
                m_steps << ' ' << t.id.toStdString();
            m_steps << "; ";
            if (complete)
                store.completeTasks(some);
            else
                store.moveTasks(some, to);
            return;
        }
        std::optional<MKTask> picked = pick();
        if (!picked)
            return;
        MKTask t = *picked;
        m_steps << t.id.toStdString() << ' ';
        if (kind == 3) {
            m_steps << "deleted; ";
            store.deleteTask(t);
            return;
        }
        if (kind == 4) {
            m_steps << (t.isCompleted ? "reopened; " : "completed; ");
            if (t.isCompleted)
                store.uncompleteTask(t);
            else
                store.parts().completion.completeTask(t);
            return;
        }
        // An edit of one field here, or of a few from elsewhere.
        const bool fromElsewhere = kind >= 20;
        for (int fields = fromElsewhere ? 2 : 1; fields > 0; --fields)
            switch (m_random.bounded(6)) {
            case 0:
                t.title = title();
                m_steps << "titled " << t.title.toStdString() << ' ';
                break;
            case 1:
                t.dueDate = due();
                m_steps << "due " << (t.dueDate ? t.dueDate->micros / 1000000 : 0) << ' ';
                break;
            case 2:
                t.dueTime = time();
                m_steps << "at " << t.dueTime.value_or("none").toStdString() << ' ';
                break;
            case 3:
                t.priority = priority();
                m_steps << "priority " << (t.priority ? int(*t.priority) : -1) << ' ';
                break;
            case 4:
                t.sortOrder = m_random.bounded(3);
                m_steps << "sort order " << t.sortOrder << ' ';
                break;
            default:
                if (fromElsewhere)
                    break; // another client moves no task between trees here
                t.projectId = project();
                m_steps << "into " << t.projectId.value_or("none").toStdString() << ' ';
                break;
            }
        if (!fromElsewhere) {
            m_steps << "; ";
            store.updateTask(t, false);
            return;
        }
        const bool inShared = t.projectId == kShared;
        const QString path = inShared ? sharedPath(t.id) : ownPath(t.id);
        t.updatedAt = m_services.now();
        if (kind == 23) {
            m_steps << "removed elsewhere; ";
            m_services.elsewhere(path, std::nullopt);
        } else {
            m_steps << "written elsewhere; ";
            m_services.elsewhere(path, t);
        }
    }

    Services m_services;
    QRandomGenerator m_random;
    std::ostringstream m_steps;
    bool m_projectParts = false;
    int m_added = 0;
};

// A Today query built from scratch over copies of the store's lists, with
// a lookup of its own: nothing of it was followed from one change to the
// next. Listed under the same parameters, completed with the projects'
// parts as the store's query completes them.
struct ScratchToday {
    QList<MKTask> own;
    QMap<QString, QList<MKTask>> shared;
    QHash<QString, qsizetype> ownAt;
    TodayQuery::Params params;
    TodayQuery query;
    TodayQuery::Listed listed;

    ScratchToday(FirestoreService& store, TodayQuery::Params asked)
        : own(store.tasks()), shared(store.sharedProjectTasks()), params(std::move(asked))
    {
        // Copies the lists share nothing with the store's.
        own.detach();
        for (QList<MKTask>& list : shared)
            list.detach();
        for (qsizetype i = 0; i < own.size(); ++i)
            ownAt.insert(own[i].id, i);
        store.todayQuery().fillProjectParts(params);
        listed = query.rebuild(sources(), params);
    }
    ScratchToday(const ScratchToday&) = delete;
    ScratchToday& operator=(const ScratchToday&) = delete;

    TodayQuery::Sources sources() const
    {
        return {own, shared, [this](const QString& id) { return ownAt.value(id, -1); }};
    }
};

inline QStringList idsOf(const std::vector<const MKTask*>& tasks)
{
    QStringList ids;
    for (const MKTask* t : tasks)
        ids.append(t->id);
    return ids;
}

inline QStringList idsOf(const QList<MKTask>& tasks)
{
    QStringList ids;
    for (const MKTask& t : tasks)
        ids.append(t.id);
    return ids;
}

// Where the random runs stand: Ann's Inbox "pi", a "work" project, one
// hidden from Today and the Inbox, and the shared "sp" she may edit all of;
// the day the clock stands on, which a turn may roll over to the next noon.
template <typename Fixture>
class TodayEditsWorld : public Fixture {
protected:
    // Berlin's wall clock `days` after the current day.
    Timestamp at(int days, int hour, int minute) const
    {
        return *Calendar().adding(CalendarUnit::Day, m_day + days, Fixture::berlin(2026, 1, 14, hour, minute));
    }
    // Today up to tomorrow, and the coming days up to `comingDays` after.
    TodayWindow window(std::optional<int> comingDays) const
    {
        const Calendar calendar;
        return {calendar.startOfDay(at(1, 12, 0)),
                comingDays ? std::optional(calendar.startOfDay(at(1 + *comingDays, 12, 0))) : std::nullopt};
    }

    void putWorld()
    {
        this->cloud->clock().set(at(0, 12, 0));
        this->shareProject(TodayEdits::kShared, {{"ann", SharingPermissions::all()}});
        Project inbox = makeProject("pi", "Inbox", 0, this->now());
        inbox.isPersonalInbox = true;
        Project hidden = makeProject("hidden", "Hidden", 2, this->now());
        hidden.hideFromToday = true;
        hidden.hideFromInbox = true;
        for (const Project& p : {inbox, makeProject("work", "Work", 1, this->now()), hidden})
            this->put("mk_users/ann/projects/" + p.id, p.toFirestoreData());
    }

    TodayEdits::Services editServices(FirestoreService* store)
    {
        TodayEdits::Services services;
        services.store = store;
        services.elsewhere = [this](const QString& path, const std::optional<MKTask>& t) {
            if (t)
                this->putTask(path, *t);
            else
                this->remove(path);
        };
        services.at = [this](int days, int hour, int minute) { return at(days, hour, minute); };
        services.now = [this] { return this->now(); };
        return services;
    }

    // The clock a second on, or at the next day's noon once in a while:
    // whether the day rolled over.
    bool moveClock(QRandomGenerator& days, std::string& steps)
    {
        const bool rolled = days.bounded(12) == 0;
        if (rolled) {
            ++m_day;
            this->cloud->clock().set(at(0, 12, 0));
            steps += "the day rolled over; ";
        }
        this->cloud->clock().advanceSeconds(1);
        return rolled;
    }

    static std::string turnName(quint32 seed, int turn, const std::string& steps)
    {
        return "seed " + std::to_string(seed) + ", turn " + std::to_string(turn) + ": " + steps;
    }

    int m_day = 0;
};

} // namespace mk::test
