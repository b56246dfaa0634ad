#pragma once

#include <QStringList>

class QMenu;
class QMenuBar;

namespace mk {

// Keeps the menu bar free of items that make no sense for this app
// (dictation, the emoji palette, writing tools, AutoFill, Services) and of a
// "Format" menu, whoever added them: now, again shortly after, each time the
// app becomes active and each time a top-level menu is about to open.
class CorvaneMenuChrome {
public:
    CorvaneMenuChrome() = delete;

    // Titles starting with one of these (case-sensitive) are removed.
    static const QStringList& junkTitlePrefixes();

    static void installSanitizer(QMenuBar* menuBar);
    // One pass: drops a top-level "Format" menu and strips every other
    // top-level menu, hooking it to be stripped again before it opens.
    // Nested submenus are left alone.
    static void sanitizeNow(QMenuBar* menuBar);
    // Removes one menu's junk items (not its submenus' items), then tidies
    // its separators.
    static void stripJunk(QMenu* menu);
    // No separator at either end and never two in a row.
    static void tidySeparators(QMenu* menu);
};

} // namespace mk
