/*
 * Fixes the content of the built-in task templates and the properties other code can rely on. The
 * first test compares the list with a literal table by position, so texts, icons and order are all
 * pinned. The others check that the list is built once, that item ids are distinct upper-case
 * UUIDs, and that each template survives being written to a document and read back.
 */
#include "ModelTestSupport.h"
#include "models/TaskTemplate.h"
#include "platform/Uuid.h"

#include <gtest/gtest.h>
#include <set>

using namespace mk;
using namespace mk::test;

TEST(StarterTemplates, ContentInOrder)
{
    struct Starter {
        const char* id;
        const char* name;
        const char* icon;
        QStringList items;
    };
    const Starter expected[] = {
        {"starter.travel-packing",
         "Travel Packing",
         "suitcase.fill",
         {"Passport / ID", "Phone charger", "Toiletries bag", "Medications", "Underwear & socks", "Shirts",
          "Pants / shorts", "Shoes", "Jacket / layers", "Headphones", "Snacks", "Water bottle"}},
        {"starter.grocery-run",
         "Grocery Run",
         "cart.fill",
         {"Milk", "Eggs", "Bread", "Fruit", "Vegetables", "Chicken / protein", "Rice / pasta", "Snacks"}},
        {"starter.moving-day",
         "Moving Day",
         "box.truck.fill",
         {"Book movers / truck", "Pack bedroom", "Pack kitchen", "Pack bathroom", "Pack living room", "Label all boxes",
          "Forward mail / update address", "Transfer utilities", "Deep clean old place", "Get new keys"}},
        {"starter.weekly-review",
         "Weekly Review",
         "checkmark.circle.fill",
         {"Review completed tasks", "Process inbox to zero", "Review upcoming deadlines", "Update project priorities",
          "Plan next week's focus"}},
        {"starter.party-planning",
         "Party Planning",
         "party.popper.fill",
         {"Set date and time", "Create guest list", "Send invitations", "Plan menu / order food", "Buy drinks",
          "Decorations", "Music / playlist", "Clean the house"}},
    };
    const QList<TaskTemplate>& starters = TaskTemplate::builtInTemplates();
    // Must stop the test on a mismatch, because the loop indexes the expected table by the size of
    // the real list.
    ASSERT_EQ(starters.size(), 5);
    for (qsizetype i = 0; i < starters.size(); ++i) {
        const TaskTemplate& t = starters[i];
        const Starter& e = expected[i];
        EXPECT_EQ(t.id, e.id);
        EXPECT_EQ(t.name, e.name);
        EXPECT_EQ(t.icon, e.icon);
        // Templates all share sortOrder 0, so their order is just that of the list; items are
        // numbered from 0 within their template.
        EXPECT_EQ(t.sortOrder, 0);
        EXPECT_FALSE(t.groupId || t.projectId || t.sharedTemplateId || t.ownerId || t.ownerName || t.deletedAt);
        EXPECT_FALSE(t.isDeleted);
        EXPECT_LE(t.createdAt, t.updatedAt);
        // Collecting the titles first lets one comparison catch a missing, extra, reordered or
        // reworded item.
        QStringList titles;
        for (qsizetype j = 0; j < t.items.size(); ++j) {
            titles.append(t.items[j].title);
            EXPECT_EQ(t.items[j].sortOrder, j);
        }
        EXPECT_EQ(titles, e.items) << e.id;
    }
}

TEST(StarterTemplates, BuiltOnceWithDistinctUpperCaseItemIds)
{
    const QList<TaskTemplate>& first = TaskTemplate::builtInTemplates();
    // The snapshot is taken before the later calls. Comparing the returned reference with itself
    // would pass even if a call had changed the list.
    const QList<TaskTemplate> copy = first;
    EXPECT_EQ(&TaskTemplate::builtInTemplates(), &first);
    EXPECT_EQ(TaskTemplate::builtInTemplates(), copy);
    std::set<QString> ids;
    qsizetype count = 0;
    for (const TaskTemplate& t : first) {
        for (const TemplateItem& item : t.items) {
            ids.insert(item.id);
            ++count;
            EXPECT_TRUE(Uuid::isValid(item.id)) << item.id.toStdString();
            EXPECT_EQ(item.id, item.id.toUpper());
        }
    }
    // The items add up as 12 + 8 + 10 + 5 + 8. "Snacks" occurs in two templates, so ids made from
    // titles alone would collide and leave the set smaller than the count.
    EXPECT_EQ(count, 43);
    EXPECT_EQ(qsizetype(ids.size()), count);
}

TEST(StarterTemplates, SurviveADocumentRoundTrip)
{
    // A new starter is covered here without a change, whereas the table and the fixed counts above
    // have to be updated with it.
    for (const TaskTemplate& t : TaskTemplate::builtInTemplates())
        EXPECT_EQ(TaskTemplate::from(t.toFirestoreData()), t) << t.id.toStdString();
}
