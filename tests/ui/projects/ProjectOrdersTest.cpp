/*
 * Tests the sorting, moving and naming rules of ProjectOrders on plain in-memory records, with no
 * store. Rows in three tables are turned into tasks or projects, passed to one ProjectOrders
 * function and compared by id, or by id and number for moves. Ties appear throughout, because
 * equal keys must leave the input order alone. Times count from a fixed instant, and the sorting
 * tests pin the locale, so the results do not depend on the machine.
 */
#include "support/ParamNames.h"
#include "support/TimeZonePin.h"
#include "ui/projects/ProjectOrders.h"
#include "ui/tasks/CollationKeys.h"

#include <gtest/gtest.h>

namespace mk::test {
namespace {

// A day in microseconds, the unit addMicros takes: 86,400 seconds times 1,000,000.
constexpr qint64 kDay = 86'400'000'000;
const Timestamp kNow = Timestamp::fromMicros(1'800'000'000'000'000);

// Rows are filled by position, so the order of the fields matters: {"d0", 0, {}, 0} is sortOrder
// 0, no priority and due on day 0. A new field belongs at the end, or existing rows change
// meaning.
struct T {
    QString id;
    qint64 sortOrder = 0;
    std::optional<TaskPriority> priority = {};
    std::optional<qint64> dueDay = {}; // days after kNow
    QString title = {};
    qint64 createdDay = 0;
    std::optional<qint64> completedDay = {};
    std::optional<QString> dueTime = {};
};

// Chooses the function under test. The mode column counts only for Kind::mode; the other rows fill
// it with manual and it is ignored.
enum class Kind { mode, completion, creation };

struct SortCase {
    QString name;
    Kind kind;
    TaskSortMode mode;
    QList<T> tasks;
    QStringList expected;
};

QList<MKTask> tasksOf(const QList<T>& rows)
{
    QList<MKTask> out;
    for (const T& r : rows) {
        MKTask t;
        t.id = r.id;
        t.sortOrder = r.sortOrder;
        t.priority = r.priority;
        // Day 0 is a real due date, at kNow itself; only an empty optional leaves the task
        // undated.
        if (r.dueDay)
            t.dueDate = kNow.addMicros(*r.dueDay * kDay);
        t.dueTime = r.dueTime;
        // Without a title the id stands in, so title is never empty.
        t.title = r.title.isEmpty() ? r.id : r.title;
        t.createdAt = kNow.addMicros(r.createdDay * kDay);
        if (r.completedDay)
            t.completedAt = kNow.addMicros(*r.completedDay * kDay);
        // Follows from completedDay, so the two "unknown" rows of the completion case have neither
        // a completion time nor the completed flag.
        t.isCompleted = r.completedDay.has_value();
        out << t;
    }
    return out;
}

MK_PRINT_ROW_AS(SortCase, name)

class ProjectOrdersSortTest : public ::testing::TestWithParam<SortCase> {};

TEST_P(ProjectOrdersSortTest, OrdersStablyByTheCasesKey)
{
    const SortCase& c = GetParam();
    // The user's locale decides where accents go.
    const TimeZonePin pin(QStringLiteral("UTC"), QStringLiteral("en_US"));
    const QList<MKTask> tasks = tasksOf(c.tasks);
    // The list holds pointers into tasks, so tasks must outlive it and must not be changed after
    // this point; sorting moves only the pointers.
    QList<const MKTask*> list;
    for (const MKTask& t : tasks)
        list << &t;
    CollationKeys keys;
    switch (c.kind) {
    case Kind::mode: ProjectOrders::sort(list, c.mode, keys); break;
    case Kind::completion: ProjectOrders::byCompletion(list, kNow); break;
    case Kind::creation: ProjectOrders::byCreation(list); break;
    }
    QStringList ids;
    for (const MKTask* t : list)
        ids << t->id;
    EXPECT_EQ(ids, c.expected);
}

using P = TaskPriority;
// In the manual row b has 1 and goes first, while a and c tie at 3 and stay in input order.
// Priority compares rank before number: h2 and h5 precede low0 although its number is 0. For
// titles "Apple" and "apple" are equal, so 2 stays before 4, and the accented title sorts between
// them and "fig" instead of after the plain letters. For completion the undated tasks lead, then
// day -1 before day -7.
const SortCase kSorts[] = {
    {"manual 3 1 3", Kind::mode, TaskSortMode::manual, {{"a", 3}, {"b", 1}, {"c", 3}}, {"b", "a", "c"}},
    {"priority ranks then sortOrder",
     Kind::mode,
     TaskSortMode::priority,
     {{"h5", 5, P::high}, {"none1", 1}, {"low0", 0, P::low}, {"h2", 2, P::high}},
     {"h2", "h5", "low0", "none1"}},
    {"due date undated last in input order, time text ignored",
     Kind::mode,
     TaskSortMode::dueDate,
     {{"u1"}, {"d2", 0, {}, 2}, {"u2"}, {"d1late", 0, {}, 1, {}, 0, {}, QString("08:00")}, {"d0", 0, {}, 0}},
     {"d0", "d1late", "d2", "u1", "u2"}},
    {"title ignores case, ties keep input, accents by locale",
     Kind::mode,
     TaskSortMode::title,
     {{"1", 0, {}, {}, "fig"}, {"2", 0, {}, {}, "Apple"}, {"3", 0, {}, {}, "\u00c9clair"}, {"4", 0, {}, {}, "apple"}},
     {"2", "4", "3", "1"}},
    {"created newest first",
     Kind::mode,
     TaskSortMode::created,
     {{"old", 0, {}, {}, {}, -3}, {"new", 0, {}, {}, {}, -1}, {"mid", 0, {}, {}, {}, -2}},
     {"new", "mid", "old"}},
    {"shared inbox creation order",
     Kind::creation,
     TaskSortMode::manual,
     {{"a", 0, {}, {}, {}, -5}, {"b", 0, {}, {}, {}, 0}},
     {"b", "a"}},
    {"completion without completedAt first",
     Kind::completion,
     TaskSortMode::manual,
     {{"yesterday", 0, {}, {}, {}, 0, -1}, {"lastweek", 0, {}, {}, {}, 0, -7}, {"unknown1"}, {"unknown2"}},
     {"unknown1", "unknown2", "yesterday", "lastweek"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ProjectOrdersSortTest, ::testing::ValuesIn(kSorts),
                         [](const ::testing::TestParamInfo<SortCase>& row) {
                             return paramName(row.index, row.param.name);
                         });

// The raw value must match exactly: other capitals or a trailing space give nullopt, not a near
// match.
TEST(ProjectOrdersTest, SortModesByRawValueAndNamesInCodePointOrder)
{
    EXPECT_EQ(fromRawValue<TaskSortMode>(u"Created"), TaskSortMode::created);
    EXPECT_EQ(fromRawValue<TaskSortMode>(u"Due Date"), TaskSortMode::dueDate);
    EXPECT_EQ(fromRawValue<TaskSortMode>(u"due date"), std::nullopt);
    EXPECT_EQ(fromRawValue<TaskSortMode>(u"Created "), std::nullopt);

    QList<Project> inboxes;
    for (const QString& n :
         {QStringLiteral("apple"), QStringLiteral("Zed"), QStringLiteral("Ann"), QStringLiteral("Zed")}) {
        Project p;
        // The number is the position in the input, giving apple0, Zed1, Ann2 and Zed3, so the two
        // projects named Zed can be told apart.
        p.id = n + QString::number(inboxes.size());
        p.name = n;
        inboxes << p;
    }
    ProjectOrders::byName(inboxes);
    QStringList ids;
    for (const Project& p : inboxes)
        ids << p.id;
    // Capitals come before small letters by code point, which puts "apple" last, unlike the title
    // sort above that ignores case.
    EXPECT_EQ(ids, (QStringList{"Ann2", "Zed1", "Zed3", "apple0"}));
}

struct MoveCase {
    QString name;
    QList<std::pair<QString, qint64>> stored; // store order
    QString id;
    ProjectMoveDirection direction;
    QStringList expected; // id=sortOrder, in write order
};

MK_PRINT_ROW_AS(MoveCase, name)

class ProjectOrdersMoveTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(ProjectOrdersMoveTest, RenumbersThenExchanges)
{
    const MoveCase& c = GetParam();
    QList<Project> projects;
    for (const auto& [id, order] : c.stored) {
        Project p;
        p.id = id;
        // A name that can be derived from the id lets the loop below check that a write carries
        // the whole record and not just the number.
        p.name = id + QStringLiteral(" name");
        p.sortOrder = order;
        projects << p;
    }
    QStringList written;
    for (const Project& p : ProjectOrders::moveWrites(projects, c.id, c.direction)) {
        EXPECT_EQ(p.name, p.id + QStringLiteral(" name"));
        written << p.id + QLatin1Char('=') + QString::number(p.sortOrder);
    }
    EXPECT_EQ(written, c.expected);
}

using D = ProjectMoveDirection;
// Projects are first numbered 0, 1, 2 in moving order, then the moved one trades numbers with its
// neighbour. The moved project is written first, the neighbour second, then others whose number
// changed. In the tied row C goes from 2 to 1 and B from 1 to 2, and A keeps its stored 0 and is
// left out. In the next row C follows the pair because 9 became 2. In the row with B at 5 and A at
// 1, A is written although its number was already 1.
const MoveCase kMoves[] = {
    {"plain exchange", {{"A", 0}, {"B", 1}, {"C", 2}}, "B", D::up, {"B=0", "A=1"}},
    {"tied neighbours really move", {{"A", 0}, {"B", 0}, {"C", 0}}, "C", D::up, {"C=1", "B=2"}},
    {"ties elsewhere renumbered once", {{"A", 4}, {"B", 4}, {"C", 9}}, "A", D::down, {"A=1", "B=0", "C=2"}},
    {"moving order not store order", {{"B", 5}, {"A", 1}}, "A", D::down, {"A=1", "B=0"}},
    {"top cannot go up", {{"A", 0}, {"B", 1}}, "A", D::up, {}},
    {"bottom cannot go down", {{"A", 0}, {"B", 1}}, "B", D::down, {}},
    {"unlisted writes nothing", {{"A", 0}, {"B", 1}}, "X", D::down, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ProjectOrdersMoveTest, ::testing::ValuesIn(kMoves),
                         [](const ::testing::TestParamInfo<MoveCase>& row) {
                             return paramName(row.index, row.param.name);
                         });

// Moving order is by sortOrder with ties in store order: A at 1, then B and C, both at 5. An
// unknown id also gives 0, so 0 alone does not prove that a project is listed.
TEST(ProjectOrdersTest, CurrentIndexFollowsMovingOrderAndIsZeroWhenUnlisted)
{
    QList<Project> projects;
    for (const auto& [id, order] : QList<std::pair<QString, qint64>>{{"B", 5}, {"A", 1}, {"C", 5}}) {
        Project p;
        p.id = id;
        p.sortOrder = order;
        projects << p;
    }
    EXPECT_EQ(ProjectOrders::currentIndex(projects, "A"), 0);
    EXPECT_EQ(ProjectOrders::currentIndex(projects, "B"), 1);
    EXPECT_EQ(ProjectOrders::currentIndex(projects, "C"), 2);
    EXPECT_EQ(ProjectOrders::currentIndex(projects, "X"), 0);
}

} // namespace
} // namespace mk::test
