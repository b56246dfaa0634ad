/*
 * Pins down the sidebar's sections and the model that tells the app which section to show and what
 * to start there. The expected values stand in two tables, and the tests walk them row by row, so
 * a new section needs a new row. A request selects its section, sets a pending flag and raises a
 * token, in that order. Clearing the flag leaves the token as it is, so the token tells repeated
 * requests apart while the flag says whether one is still waiting.
 */
#include "support/QtPrinters.h"
#include "ui/navigation/MacNavModel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using mk::MacSidebarItem;

struct SectionRow {
    MacSidebarItem item;
    // The text written by rawValue and read back by sidebarItemFromRawValue. It also ends the
    // widget's identifier: "today" gives "mac_sidebar_today".
    const char* raw;
    const char* title;
    const char* symbol;
    const char* shortcut; // portable text, empty for none
};

// The order counts, as row i is compared with allSidebarItems()[i]. The digits follow it too, with
// Templates and its letter standing between Ctrl+5 and Ctrl+6.
const SectionRow kSections[] = {
    {MacSidebarItem::today, "today", "Today", "sun.max.fill", "Ctrl+1"},
    {MacSidebarItem::tasks, "tasks", "Tasks", "checklist", "Ctrl+2"},
    {MacSidebarItem::projects, "projects", "Projects", "folder.fill", "Ctrl+3"},
    {MacSidebarItem::calendar, "calendar", "Calendar", "calendar", "Ctrl+4"},
    {MacSidebarItem::notes, "notes", "Notes", "doc.text", "Ctrl+5"},
    {MacSidebarItem::templates, "templates", "Templates", "list.clipboard", "Ctrl+T"},
    {MacSidebarItem::friends, "friends", "Friends", "person.2.fill", "Ctrl+6"},
    {MacSidebarItem::stats, "stats", "Stats", "flame.fill", "Ctrl+7"},
    {MacSidebarItem::history, "history", "History", "clock.arrow.circlepath", "Ctrl+8"},
    {MacSidebarItem::trash, "trash", "Trash", "trash.fill", "Ctrl+9"},
    {MacSidebarItem::settings, "settings", "Settings", "gearshape.fill", ""},
};

TEST(MacSidebarItem, ElevenSectionsWithIdentifiersAndShortcuts)
{
    // The loop below indexes both lists with the same i, so a shorter item list would be read past
    // its end.
    ASSERT_EQ(mk::allSidebarItems().size(), std::size(kSections));
    for (std::size_t i = 0; i < std::size(kSections); ++i) {
        const SectionRow& row = kSections[i];
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(mk::allSidebarItems()[i], row.item);
        EXPECT_EQ(mk::rawValue(row.item), QLatin1String(row.raw));
        EXPECT_EQ(mk::sidebarItemFromRawValue(QLatin1String(row.raw)), row.item);
        EXPECT_EQ(mk::title(row.item), QLatin1String(row.title));
        EXPECT_EQ(mk::systemImage(row.item), QLatin1String(row.symbol));
        EXPECT_EQ(mk::sidebarIdentifier(row.item), QStringLiteral("mac_sidebar_") + QLatin1String(row.raw));
        const auto shortcut = mk::keyboardShortcut(row.item);
        // A section without a shortcut becomes an empty string to match its row. Portable text
        // reads the same on each platform, while native text does not.
        EXPECT_EQ(shortcut ? shortcut->toString(QKeySequence::PortableText) : QString(), QLatin1String(row.shortcut));
    }
    // The match is case-sensitive: "Today" is the title, not the raw value.
    EXPECT_EQ(mk::sidebarItemFromRawValue(u"Today"), std::nullopt);
}

TEST(MacNavModel, StartsOnTodayWithNothingPending)
{
    mk::MacNavModel nav;
    EXPECT_EQ(nav.selection(), MacSidebarItem::today);
    // One sum stands for four zeros, which holds as long as no token is negative.
    EXPECT_EQ(nav.newTaskToken() + nav.searchToken() + nav.newProjectToken() + nav.newTemplateToken(), 0);
    EXPECT_FALSE(nav.pendingNewTask() || nav.pendingSearch() || nav.pendingNewProject() || nav.pendingNewTemplate());
}

// Each request's target section, its token and flag readers.
struct RequestRow {
    const char* name;
    // Member pointers let one loop make the same checks for each kind of request.
    void (mk::MacNavModel::*request)();
    MacSidebarItem section;
    int (mk::MacNavModel::*token)() const;
    bool (mk::MacNavModel::*pending)() const;
};

const RequestRow kRequests[] = {
    {"newTask", &mk::MacNavModel::requestNewTask, MacSidebarItem::today, &mk::MacNavModel::newTaskToken,
     &mk::MacNavModel::pendingNewTask},
    {"search", &mk::MacNavModel::requestSearch, MacSidebarItem::today, &mk::MacNavModel::searchToken,
     &mk::MacNavModel::pendingSearch},
    {"newProject", &mk::MacNavModel::requestNewProject, MacSidebarItem::projects, &mk::MacNavModel::newProjectToken,
     &mk::MacNavModel::pendingNewProject},
    {"newTemplate", &mk::MacNavModel::requestNewTemplate, MacSidebarItem::templates, &mk::MacNavModel::newTemplateToken,
     &mk::MacNavModel::pendingNewTemplate},
};

TEST(MacNavModel, RepeatedRequestsRaiseTheTokenWhileTheFlagStaysSet)
{
    for (const RequestRow& row : kRequests) {
        SCOPED_TRACE(row.name);
        // A new model for each row keeps the counts apart, so the 2 below comes from this row's
        // two calls alone.
        mk::MacNavModel nav;
        // No request leads to settings, so the selection has to move in each row.
        nav.setSelection(MacSidebarItem::settings);
        (nav.*row.request)();
        (nav.*row.request)();
        EXPECT_EQ(nav.selection(), row.section);
        EXPECT_TRUE((nav.*row.pending)());
        EXPECT_EQ((nav.*row.token)(), 2);
    }
}

TEST(MacNavModel, RequestPublishesSelectionThenFlagThenToken)
{
    mk::MacNavModel nav;
    // Starts away from today, so that the request has a change of selection to publish.
    nav.setSelection(MacSidebarItem::projects);
    QStringList order;
    QObject::connect(&nav, &mk::MacNavModel::selectionChanged,
                     [&](MacSidebarItem item) { order << QStringLiteral("selection:") + mk::rawValue(item); });
    QObject::connect(&nav, &mk::MacNavModel::pendingSearchChanged,
                     [&](bool pending) { order << QStringLiteral("pending:%1").arg(pending); });
    QObject::connect(&nav, &mk::MacNavModel::searchTokenChanged,
                     [&](int token) { order << QStringLiteral("token:%1").arg(token); });
    nav.requestSearch();
    // The token comes last, so whoever acts on it already finds the right section selected and the
    // flag set.
    EXPECT_EQ(order, (QStringList{"selection:today", "pending:1", "token:1"}));

    // The consumer clears the flag; the token keeps its count.
    nav.setPendingSearch(false);
    EXPECT_FALSE(nav.pendingSearch());
    EXPECT_EQ(nav.searchToken(), 1);
}

} // namespace
