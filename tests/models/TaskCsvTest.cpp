/*
 * Compares the CSV export of tasks byte for byte with a literal text. Four tasks and three
 * projects are chosen so that quoting, line breaks, missing values and project lookup each show up
 * in the output, under a pinned time zone and locale.
 */
#include "ModelTestSupport.h"
#include "models/TaskCSV.h"
#include "support/TimeZonePin.h"

#include <gtest/gtest.h>

using namespace mk;
using namespace mk::test;

namespace {

Project project(const char* id, const char* name)
{
    Project p;
    p.id = QString::fromLatin1(id);
    p.name = QString::fromUtf8(name);
    return p;
}

// Title is decoded as UTF-8 for the accented sample; the id has no column in the export.
MKTask task(const char* title, Timestamp createdAt)
{
    MKTask t;
    t.id = QString::fromLatin1(title);
    t.title = QString::fromUtf8(title);
    t.createdAt = createdAt;
    t.updatedAt = createdAt;
    return t;
}

} // namespace

TEST(TaskCSV, ExactBytesOfASmallExport)
{
    // A 24-hour locale with its own month names shows the machine formats
    // ignore the user's locale.
    TimeZonePin pin(QStringLiteral("America/New_York"), QStringLiteral("de_DE"));

    // The fraction is cut off, not rounded up, so 6.999999 seconds is exported as 06.
    MKTask full = task("Say \"hi\", then leave", at(2025, 3, 1, 8, 7, 6).addMicros(999'999));
    // In notes a line feed becomes a space but a carriage return stays, while a line feed in a
    // title is kept inside the quotes.
    full.notes = QStringLiteral("line one\nline two\rstill two");
    full.dueDate = at(2025, 3, 5, 23, 30);
    full.dueTime = QStringLiteral("23:30");
    full.priority = TaskPriority::high;
    full.projectId = QStringLiteral("P1");
    full.subtasks = QList<SubTask>{{"s1", "Milk", true}, {"s2", "Eggs, \"large\"", false}};
    full.isCompleted = true;
    full.completedAt = at(2025, 3, 9, 3, 15);

    MKTask inbox = task("Plain\nsecond line", at(2025, 1, 2, 3, 4, 5));

    // Its project id matches no project, so that column is empty. The due time is copied as "7:5"
    // even without a due date, and a completed task without completedAt leaves the last column
    // empty.
    MKTask orphan = task("Café ☕", at(2025, 11, 2, 1, 30, 0));
    orphan.projectId = QStringLiteral("gone");
    orphan.priority = TaskPriority::low;
    orphan.dueTime = QStringLiteral("7:5");
    orphan.subtasks = QList<SubTask>{};
    orphan.isCompleted = true;
    orphan.notes = QString();

    MKTask medium = task("m", at(2025, 6, 1, 12, 0, 0));
    medium.priority = TaskPriority::medium;
    medium.projectId = QStringLiteral("P2");

    // Two projects share the id P1, and the first one's name is used.
    const QList<Project> projects{project("P1", "Home"), project("P2", "Work, \"daily\""), project("P1", "Shadow")};
    const QString csv = TaskCSV::export_({full, inbox, orphan, medium}, projects);

    // Data fields are always quoted, with inner quotes doubled, but the header is not.
    const QByteArray expected =
        "Title,Status,Due Date,Due Time,Priority,Project,Notes,Subtasks,Created,Completed\n"
        "\"Say \"\"hi\"\", then leave\",\"Complete\",\"2025-03-05\",\"23:30\",\"High\",\"Home\","
        "\"line one line two\rstill two\",\"[x] Milk; [ ] Eggs, \"\"large\"\"\",\"2025-03-01 08:07:06\","
        "\"2025-03-09 03:15:00\"\n"
        "\"Plain\nsecond line\",\"Active\",\"\",\"\",\"\",\"\",\"\",\"\",\"2025-01-02 03:04:05\",\"\"\n"
        "\"Caf\xC3\xA9 \xE2\x98\x95\",\"Complete\",\"\",\"7:5\",\"Low\",\"\",\"\",\"\",\"2025-11-02 01:30:00\",\"\"\n"
        "\"m\",\"Active\",\"\",\"\",\"Medium\",\"Work, \"\"daily\"\"\",\"\",\"\",\"2025-06-01 12:00:00\",\"\"\n";
    EXPECT_EQ(csv.toUtf8(), expected);
}

TEST(TaskCSV, NoTasksGiveTheHeaderLineAlone)
{
    EXPECT_EQ(TaskCSV::export_({}, {project("P1", "Home")}),
              "Title,Status,Due Date,Due Time,Priority,Project,Notes,Subtasks,Created,Completed\n");
}
