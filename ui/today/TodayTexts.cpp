/*
 * Builds the wording that a Today screen with nothing to list, its tips and its explainer can
 * show. The two message tables are assembled at run time from UTF-16 literals through one shared
 * helper, while the tips and reasons are string literals laid out at compile time. Each table is a
 * function-local static, built on the first call and handed out by const reference, so later calls
 * cost no allocation; the reasons are returned as a list of the caller's own. No call depends on
 * another having come first.
 */
#include "ui/today/TodayTexts.h"

namespace mk::todayTexts {

namespace {

// Takes plain UTF-16 pointers so that the tables below stay readable. Each must be non-null and
// end in a zero, since no length is passed and the conversion reads up to the terminator.
ZeroMessage pair(const char16_t* title, const char16_t* first, const char16_t* second)
{
    // The first line becomes a QString before the line feed is added: on the bare pointer, + u'\n'
    // would be pointer arithmetic, not joining. "All done." and "Walk away slowly." give "All
    // done.\nWalk away slowly.", with no line feed at the end.
    return {QString::fromUtf16(title), QString::fromUtf16(first) + u'\n' + QString::fromUtf16(second)};
}

} // namespace

// The reference stays good until static destruction at exit, so a caller may keep it or index it
// from 0 to kMessageCount - 1 without copying.
const std::array<ZeroMessage, kMessageCount>& todayMessages()
{
    // The array's size is fixed by kMessageCount, not by the rows here. A row too many fails to
    // compile, but a row too few compiles and leaves a last entry with empty title and message, so
    // change the constant and both tables together.
    static const std::array<ZeroMessage, kMessageCount> messages{
        pair(u"Clear Skies", u"Not a cloud in your task list.", u"Suspicious, but we'll allow it."),
        pair(u"Blank Canvas", u"No tasks. Just vibes.", u"Do with that what you will."),
        pair(u"Mission Complete", u"Every task handled.", u"Commander, you're free to go."),
        pair(u"Off the Clock", u"Nothing pending.", u"There is grass that needs touching."),
        pair(u"Smooth Sailing", u"Not a task in sight.", u"The seas are calm."),
        pair(u"Chef's Kiss", u"Today's list? Demolished.", u"Beautifully."),
        pair(u"Mic Drop", u"All done.", u"Walk away slowly."),
        pair(u"Ghost Town", u"No tasks live here anymore.", u"It's giving tumbleweed."),
        pair(u"Victory Lap", u"Everything's checked off.", u"Take a bow."),
        pair(u"Fresh Slate", u"Nothing due.", u"Honestly kind of suspicious."),
        pair(u"Nailed It", u"Zero tasks remaining.", u"Zero regrets."),
        pair(u"Free Agent", u"No commitments.", u"Go be mysterious and unavailable."),
        pair(u"Launchpad Clear", u"All systems go.", u"Nothing blocking the runway."),
        pair(u"Clean Sweep", u"Every last thing \u2014 done.", u"Not a crumb left."),
        pair(u"Coasting", u"Nothing to do but coast.", u"Maybe get a snack."),
        pair(u"Plot Twist", u"You actually finished everything.", u"Didn't see that coming."),
        pair(u"Legendary", u"Zero tasks.", u"Someone screenshot this."),
        pair(u"Gone Fishin'", u"Out of tasks.", u"Back whenever."),
        pair(u"Standing Ovation", u"The crowd goes wild.", u"Your list is empty."),
        pair(u"Wrapped Up", u"Everything's done.", u"That's a wrap on today."),
    };
    return messages;
}

const std::array<ZeroMessage, kMessageCount>& inboxMessages()
{
    // Some entries run one sentence across both lines, such as "It's so empty" and "you forgot it
    // existed.", so the order of the two arguments matters.
    static const std::array<ZeroMessage, kMessageCount> messages{
        pair(u"All Sorted", u"Every task has a home.", u"Nothing left to organize."),
        pair(u"Filed Away", u"Inbox empty.", u"Everything's where it belongs."),
        pair(u"Spotless", u"Not a speck of dust anywhere.", u"Even the corners sparkle."),
        pair(u"Ship Shape", u"Everything stowed, nothing loose.", u"Ready to sail."),
        pair(u"Squeaky Clean", u"Inbox scrubbed.", u"You could eat off this thing."),
        pair(u"Suspiciously Tidy", u"Every task accounted for.", u"We're watching you."),
        pair(u"Nothing to See Here", u"Move along.", u"The inbox is handled."),
        pair(u"Inbox? What Inbox?", u"It's so empty", u"you forgot it existed."),
        pair(u"Immaculate", u"Not a thing out of place.", u"It's almost unsettling."),
        pair(u"Zero Loose Ends", u"Every task has a project.", u"Nothing dangling awkwardly."),
        pair(u"Put Away", u"All tasks shelved properly.", u"The inbox is at peace."),
        pair(u"Label Maker Energy", u"Everything tagged, sorted, and filed", u"with frightening precision."),
        pair(u"The Librarian", u"Every task cataloged.", u"Dewey Decimal would approve."),
        pair(u"Cleared for Takeoff", u"Inbox processed.", u"You're ready to fly."),
        pair(u"Tupperware Drawer", u"Everything has a lid,", u"and they all match. Incredible."),
        pair(u"Scary Organized", u"Zero unassigned tasks.", u"Are you okay? That's impressive."),
        pair(u"Gone Without a Trace", u"The inbox was here.", u"Now it's not. You're welcome."),
        pair(u"Color Coded", u"Everything organized.", u"Probably by priority too, you overachiever."),
        pair(u"Folded and Stacked", u"Every task in its project,", u"crisp as fresh laundry."),
        pair(u"Empty Nest", u"All your tasks have flown", u"to their projects."),
    };
    return messages;
}

const std::array<Tip, 4>& tips()
{
    // The size 4 is also part of the return type here and in the header; adding a tip means
    // changing all three.
    static const std::array<Tip, 4> list{
        Tip{QStringLiteral("text.magnifyingglass"), QStringLiteral("Smart Input parses dates and times")},
        Tip{QStringLiteral("number"), QStringLiteral("Type # to pick a project")},
        Tip{QStringLiteral("repeat"), QStringLiteral("\"every week\" creates recurring tasks")},
        Tip{QStringLiteral("exclamationmark.2"), QStringLiteral("Add !! for medium, !!! for high priority")},
    };
    return list;
}

QStringList explainerReasons()
{
    // Long texts are split into adjacent literals that the compiler joins with nothing between
    // them, so each piece needs its trailing space.
    return {
        QStringLiteral("You're on the Today view, which shows things that are ready to be done today, are overdue, "
                       "or optionally in the upcoming window of time (which is configurable in Settings if you're "
                       "the sort of person who likes to tinker)."),
        QStringLiteral("Inbox collects all things that don't have a project or optionally things that don't have a "
                       "due date. You can see your task in there!"),
    };
}

} // namespace mk::todayTexts
