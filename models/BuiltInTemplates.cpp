/*
 * Builds the five starter checklists and hands them out as one shared list. The first call to
 * builtInTemplates runs buildStarters, which makes each template through starter; later calls
 * return the same list. Template ids are fixed text, while item ids and times are made during that
 * first call, so they differ from run to run.
 */
#include "models/TaskTemplate.h"

#include "platform/Uuid.h"

#include <initializer_list>

namespace mk {

namespace {

TaskTemplate starter(const char* id, const char* name, const char* icon, std::initializer_list<const char*> titles)
{
    const Timestamp now = Clock::system().now();
    TaskTemplate t;
    t.id = QString::fromUtf8(id);
    t.name = QString::fromUtf8(name);
    t.icon = QString::fromUtf8(icon);
    // Positions count from 0 in the order the titles are written: the five of Weekly Review get 0
    // to 4. Moving a title in buildStarters therefore moves its item.
    qint64 position = 0;
    for (const char* title : titles)
        t.items.append(TemplateItem{Uuid::randomString(), QString::fromUtf8(title), position++});
    t.createdAt = now;
    t.updatedAt = Clock::system().now();
    return t;
}

QList<TaskTemplate> buildStarters()
{
    return {
        starter("starter.travel-packing", "Travel Packing", "suitcase.fill",
                {"Passport / ID", "Phone charger", "Toiletries bag", "Medications", "Underwear & socks", "Shirts",
                 "Pants / shorts", "Shoes", "Jacket / layers", "Headphones", "Snacks", "Water bottle"}),
        starter("starter.grocery-run", "Grocery Run", "cart.fill",
                {"Milk", "Eggs", "Bread", "Fruit", "Vegetables", "Chicken / protein", "Rice / pasta", "Snacks"}),
        starter("starter.moving-day", "Moving Day", "box.truck.fill",
                {"Book movers / truck", "Pack bedroom", "Pack kitchen", "Pack bathroom", "Pack living room",
                 "Label all boxes", "Forward mail / update address", "Transfer utilities", "Deep clean old place",
                 "Get new keys"}),
        starter("starter.weekly-review", "Weekly Review", "checkmark.circle.fill",
                {"Review completed tasks", "Process inbox to zero", "Review upcoming deadlines",
                 "Update project priorities", "Plan next week's focus"}),
        starter("starter.party-planning", "Party Planning", "party.popper.fill",
                {"Set date and time", "Create guest list", "Send invitations", "Plan menu / order food", "Buy drinks",
                 "Decorations", "Music / playlist", "Clean the house"}),
    };
}

} // namespace

// The list is shared and const, so a caller that wants to change a template must work on a copy.
const QList<TaskTemplate>& TaskTemplate::builtInTemplates()
{
    // A function-local static: concurrent first reads build exactly one list.
    static const QList<TaskTemplate> templates = buildStarters();
    return templates;
}

} // namespace mk
