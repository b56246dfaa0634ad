// The Today query kept in step by the ids each change names holds what a
// query built afresh over the same tasks holds, in the same order, in every
// order the screen offers, with and without the coming days.
#include "Records.h"
#include "support/ParamNames.h"
#include "support/TestTime.h"
#include "support/TimeZonePin.h"

#include "platform/Calendar.h"
#include "store/TodayQuery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace mk;
using namespace mk::test;

namespace {

// Berlin; now is Tuesday 10 March 2026, 10:00 local (UTC+1), so the day
// ends at 23:00 UTC.
const Timestamp kNow = utc(2026, 3, 10, 9);

struct Tasks {
    QList<MKTask> own;
    QMap<QString, QList<MKTask>> shared;
    QSet<QString> named;

    TodayQuery::Sources sources() const
    {
        return {own, shared, [this](const QString& id) {
                    for (qsizetype i = 0; i < own.size(); ++i)
                        if (own[i].id == id)
                            return i;
                    return qsizetype(-1);
                }};
    }
    MKTask& ownTask(const QString& id)
    {
        named.insert(id);
        for (MKTask& t : own)
            if (t.id == id)
                return t;
        ADD_FAILURE() << "no own task " << id.toStdString();
        return own.first();
    }
    MKTask& sharedTask(const QString& project, const QString& id)
    {
        named.insert(id);
        for (MKTask& t : shared[project])
            if (t.id == id)
                return t;
        ADD_FAILURE() << "no shared task " << id.toStdString();
        return shared[project].first();
    }
};

// Due `days` from today at `hour`:`minute` UTC.
Timestamp dueAt(int days, int hour, int minute = 0)
{
    return utc(2026, 3, 10, hour, minute).addSeconds(qint64(days) * 86400);
}

MKTask dueTask(const QString& id, std::optional<Timestamp> due, qint64 sortOrder = 0)
{
    MKTask t = makeTask(id, QStringLiteral("Task ") + id.right(1), kNow.addSeconds(-3600));
    t.dueDate = due;
    t.sortOrder = sortOrder;
    return t;
}

// Overdue, today's and the coming days' tasks, timed and untimed, with ties
// in every key, a hidden project and a shared project holding copies of
// own tasks and tasks of its own.
Tasks startingTasks()
{
    Tasks tasks;
    const QStringList times{"", "08:00", "08:00", "17:30"};
    for (int i = 0; i < 24; ++i) {
        const int day = i % 6 - 2; // two days ago up to three days ahead
        MKTask t = dueTask(QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0')),
                           i % 11 == 5 ? std::nullopt : std::optional(dueAt(day, 10 + i % 3)), i % 3);
        if (const QString time = times[i % times.size()]; !time.isEmpty())
            t.dueTime = time;
        if (i % 4 != 3)
            t.priority = TaskPriority(i % 3);
        if (i % 7 == 6)
            t.projectId = QStringLiteral("hidden");
        else if (i % 5 == 4)
            t.projectId = QStringLiteral("work");
        t.isCompleted = i == 13;
        tasks.own.append(t);
    }
    tasks.own[22].dueDate = dueAt(0, 22, 30); // 23:30 local
    tasks.own[23].dueDate = dueAt(0, 23, 30); // 00:30 local tomorrow

    MKTask copy = tasks.own[2];
    copy.projectId = QStringLiteral("shared");
    tasks.shared[QStringLiteral("shared")] = {copy, dueTask(QStringLiteral("s0"), dueAt(0, 9)),
                                              dueTask(QStringLiteral("s1"), dueAt(1, 9))};
    return tasks;
}

struct ChangeCase {
    const char* name;
    std::function<void(Tasks&)> change;
};

void PrintTo(const ChangeCase& c, std::ostream* os)
{
    *os << c.name;
}

class TodayQueryTest : public testing::TestWithParam<ChangeCase> {
protected:
    TimeZonePin zone{QStringLiteral("Europe/Berlin"), QStringLiteral("en_US")};
};

QStringList idsOf(const std::vector<TodayQuery::Member>& members)
{
    QStringList ids;
    for (const TodayQuery::Member& m : members)
        ids.append(m.id);
    return ids;
}

QStringList idsOf(const std::vector<const MKTask*>& tasks)
{
    QStringList ids;
    for (const MKTask* t : tasks)
        ids.append(t->id);
    return ids;
}

// Where a fresh query lists the task.
TodaySection sectionIn(const TodayQuery::Listed& listed, const QString& id)
{
    const auto holds = [&](const std::vector<const MKTask*>& tasks) {
        return std::any_of(tasks.begin(), tasks.end(), [&](const MKTask* t) { return t->id == id; });
    };
    return holds(listed.today) ? TodaySection::today : holds(listed.coming) ? TodaySection::coming : TodaySection::none;
}

} // namespace

TEST_P(TodayQueryTest, NamedChangesLeaveWhatAFreshQueryHolds)
{
    const Calendar calendar;
    const Timestamp tomorrow = calendar.startOfDay(*calendar.adding(CalendarUnit::Day, 1, kNow));
    const Timestamp comingEnd = calendar.startOfDay(*calendar.adding(CalendarUnit::Day, 3, kNow));
    for (const TodaySortMode mode : allCases<TodaySortMode>())
        for (const bool coming : {false, true}) {
            SCOPED_TRACE(rawValue(mode).toStdString() + (coming ? " with the coming days" : ""));
            TodayQuery::Params params;
            params.window = {tomorrow, coming ? std::optional(comingEnd) : std::nullopt};
            params.hiddenFromToday = {QStringLiteral("hidden")};
            params.mode = mode;

            Tasks tasks = startingTasks();
            TodayQuery kept;
            kept.rebuild(tasks.sources(), params);
            GetParam().change(tasks);
            const QHash<QString, TodaySection> sections = kept.apply(tasks.sources(), tasks.named);

            TodayQuery fresh;
            const TodayQuery::Listed listed = fresh.rebuild(tasks.sources(), params);
            EXPECT_EQ(idsOf(kept.today()), idsOf(fresh.today()));
            EXPECT_EQ(idsOf(kept.coming()), idsOf(fresh.coming()));
            EXPECT_EQ(idsOf(listed.today), idsOf(fresh.today()));
            EXPECT_EQ(idsOf(listed.coming), idsOf(fresh.coming()));
            // The followed members stand for the same copies.
            const TodayQuery::Listed followed = kept.listed(tasks.sources());
            EXPECT_EQ(followed.today, listed.today);
            EXPECT_EQ(followed.coming, listed.coming);
            for (const QString& id : tasks.named)
                EXPECT_EQ(sections.value(id), sectionIn(listed, id)) << id.toStdString();
        }
}

namespace {

// How the own list's places moved from `before` to `after`, as the store's
// journal records it: the places emptied, the places filled and the ids to
// read again. The cases keep the order of the tasks that stay.
LayoutStep movesBetween(const QList<MKTask>& before, const QList<MKTask>& after, const QSet<QString>& named)
{
    QSet<QString> was;
    QSet<QString> is;
    for (const MKTask& t : before)
        was.insert(t.id);
    for (const MKTask& t : after)
        is.insert(t.id);
    LayoutStep step;
    for (qsizetype i = 0; i < before.size(); ++i)
        if (!is.contains(before[i].id))
            step.removed.push_back(i);
    for (qsizetype i = 0; i < after.size(); ++i)
        if (!was.contains(after[i].id)) {
            step.inserted.push_back(i);
            step.touched.append(after[i].id);
        }
    for (const QString& id : named)
        if (is.contains(id) && !step.touched.contains(id))
            step.touched.append(id);
    return step;
}

struct InboxCase {
    const char* name;
    bool separateUndated;
    TodayFilter filter;
};

} // namespace

// The Inbox count the query keeps by the own list's places, followed through
// the change and the places it moved, is the count of a query built afresh,
// for every way of counting: the plain Inbox, undated work in its own
// section, and each filter. The shared project is an Inbox here, so shared
// copies and the ids only it holds count too.
TEST_P(TodayQueryTest, NamedChangesAndTheirMovesLeaveTheInboxCountAFreshQueryCounts)
{
    const Calendar calendar;
    const Timestamp tomorrow = calendar.startOfDay(*calendar.adding(CalendarUnit::Day, 1, kNow));
    const InboxCase inboxCases[] = {
        {"the plain Inbox", false, {}},
        {"undated work apart", true, {}},
        {"undated work apart, high priority only", true, {TaskPriority::high, std::nullopt}},
        {"undated work apart, without a project only", true, {std::nullopt, QString()}},
        {"undated work apart, the work project only", true, {std::nullopt, QStringLiteral("work")}},
    };
    for (const InboxCase& inbox : inboxCases)
        for (const bool sharedInbox : {false, true}) {
            SCOPED_TRACE(std::string(inbox.name) + (sharedInbox ? ", the shared project an Inbox" : ""));
            TodayQuery::Params params;
            params.window = {tomorrow, std::nullopt};
            params.hiddenFromToday = {QStringLiteral("hidden")};
            params.hiddenFromInbox = {QStringLiteral("hidden")};
            if (sharedInbox)
                params.inboxProjects = {QStringLiteral("shared")};
            params.separateUndated = inbox.separateUndated;
            params.filter = inbox.filter;

            Tasks tasks = startingTasks();
            // Undated work in every project, for the undated section.
            tasks.own[5].projectId = QStringLiteral("work");
            tasks.shared[QStringLiteral("shared")].append(dueTask(QStringLiteral("s9"), std::nullopt));
            TodayQuery kept;
            kept.rebuild(tasks.sources(), params);
            const QList<MKTask> before = tasks.own;
            GetParam().change(tasks);
            const LayoutStep step = movesBetween(before, tasks.own, tasks.named);
            kept.apply(tasks.sources(), tasks.named, std::span<const LayoutStep>(&step, 1));

            TodayQuery fresh;
            const TodayQuery::Listed listed = fresh.rebuild(tasks.sources(), params);
            EXPECT_EQ(kept.inboxCount(), fresh.inboxCount());
            // The members are found near the places they were last seen.
            EXPECT_EQ(kept.listed(tasks.sources()).today, listed.today);
        }
}

namespace {

const ChangeCase kChanges[] = {
    // Tied in every key with the task it lands before: only the places,
    // which the insertion moved, tell them apart.
    ChangeCase{"a task added in the middle of the own list",
               [](Tasks& t) {
                   MKTask added = t.own[2];
                   added.id = QStringLiteral("t01a");
                   t.own.insert(2, added);
                   t.named.insert(added.id);
               }},
    ChangeCase{"a task gone from the top and its twin added behind it",
               [](Tasks& t) {
                   MKTask twin = t.own[2];
                   twin.id = QStringLiteral("t02a");
                   t.ownTask("t00");
                   t.own.removeAt(0);
                   t.own.insert(2, twin);
                   t.named.insert(twin.id);
               }},
    ChangeCase{"one task renamed", [](Tasks& t) { t.ownTask("t04").title = QStringLiteral("A renamed task"); }},
    ChangeCase{"one task's time moved past its neighbours",
               [](Tasks& t) { t.ownTask("t02").dueTime = QStringLiteral("23:59"); }},
    ChangeCase{"a task completed and another reopened",
               [](Tasks& t) {
                   t.ownTask("t02").isCompleted = true;
                   t.ownTask("t13").isCompleted = false;
               }},
    ChangeCase{"tasks rescheduled across midnight both ways",
               [](Tasks& t) {
                   t.ownTask("t22").dueDate = dueAt(0, 23, 30);
                   t.ownTask("t23").dueDate = dueAt(0, 22, 30);
               }},
    ChangeCase{"priorities given and taken",
               [](Tasks& t) {
                   t.ownTask("t03").priority = TaskPriority::high;
                   t.ownTask("t08").priority.reset();
               }},
    ChangeCase{"tasks moved into and out of a project hidden from Today",
               [](Tasks& t) {
                   t.ownTask("t01").projectId = QStringLiteral("hidden");
                   t.ownTask("t06").projectId.reset();
               }},
    ChangeCase{"a task gone from the own list and another soft-deleted",
               [](Tasks& t) {
                   t.ownTask("t07");
                   t.own.removeAt(7);
                   t.ownTask("t09").isDeleted = true;
               }},
    ChangeCase{"another client's edits of a shared copy and a shared task",
               [](Tasks& t) {
                   MKTask& copy = t.sharedTask("shared", "t02");
                   copy.updatedAt = kNow;
                   copy.dueDate = dueAt(2, 9);
                   t.sharedTask("shared", "s1").dueDate = dueAt(-1, 9);
                   MKTask arrived = dueTask(QStringLiteral("s2"), dueAt(0, 9));
                   t.shared["shared"].prepend(arrived);
                   t.named.insert(arrived.id);
               }},
    ChangeCase{"a due date taken from one task and given to an undated one",
               [](Tasks& t) {
                   t.ownTask("t03").dueDate.reset();
                   t.ownTask("t16").dueDate = dueAt(0, 12);
               }},
    ChangeCase{"a title and a due time edited",
               [](Tasks& t) {
                   t.ownTask("t10").title = QStringLiteral("Aardvark");
                   t.ownTask("t11").dueTime = QStringLiteral("07:15");
               }},
};

std::string changeName(const testing::TestParamInfo<ChangeCase>& row)
{
    return paramName(row.index, row.param.name);
}

} // namespace

INSTANTIATE_TEST_SUITE_P(ChangeSets, TodayQueryTest, testing::ValuesIn(kChanges), changeName);
