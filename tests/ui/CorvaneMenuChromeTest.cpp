/*
 * Builds real menus, runs the clean-up on them and compares the titles that remain, with
 * separators written as "-" on both sides. The first test strips single menus. The second runs the
 * pass over a whole menu bar, where it removes one top-level menu, strips the others and leaves a
 * hook that strips a menu again when it is about to show.
 */
#include "support/QtPrinters.h"
#include "ui/shell/CorvaneMenuChrome.h"

#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

namespace {

// "-" stands for a separator.
void fill(QMenu* menu, const QStringList& items)
{
    for (const QString& item : items) {
        if (item == u"-")
            menu->addSeparator();
        else
            menu->addAction(item);
    }
}

QStringList titles(const QMenu* menu)
{
    QStringList list;
    for (const QAction* a : menu->actions())
        list << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return list;
}

TEST(CorvaneMenuChrome, StripsJunkAndTidiesSeparators)
{
    // Near matches matter here: "AutoFill Passwords" goes but "Auto Fill" with a space stays, and
    // the mnemonic "&" does not protect "&Services". Once junk between two separators is gone,
    // they merge into one, and separators at either end are dropped.
    struct Case {
        QStringList before, after;
    } cases[] = {
        {{"Undo", "-", "Start Dictation…", "Emoji & Symbols", "-", "Select All"}, {"Undo", "-", "Select All"}},
        {{"Services", "Services Preferences", "AutoFill Passwords", "Auto Fill", "Writing Tools", "Copy"},
         {"Auto Fill", "Copy"}},
        {{"-", "-", "-"}, {}},
        {{"-", "Cut", "-", "-", "-", "Paste", "-"}, {"Cut", "-", "Paste"}},
        {{"&Services"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before.join(u'|').toStdString());
        QMenu menu;
        fill(&menu, c.before);
        mk::CorvaneMenuChrome::stripJunk(&menu);
        EXPECT_EQ(titles(&menu), c.after);
    }
}

TEST(CorvaneMenuChrome, PassDropsFormatAndRestripsBeforeOpening)
{
    QMenuBar bar;
    QMenu* edit = bar.addMenu(QStringLiteral("&Edit"));
    fill(edit, {"Undo", "Services"});
    QMenu* nested = edit->addMenu(QStringLiteral("Speech"));
    fill(nested, {"Start Dictation…"});
    bar.addMenu(QStringLiteral("&Format"));
    // Close to "Format" but a different title, so the menu itself must stay even when stripping
    // leaves it empty.
    QMenu* formats = bar.addMenu(QStringLiteral("Formats"));
    fill(formats, {"AutoFill"});

    QStringList seenBefore;
    // Qt calls slots in the order they were connected. Connecting before the pass makes this
    // handler run ahead of the hook, so it still sees the junk.
    QObject::connect(edit, &QMenu::aboutToShow, [&] { seenBefore = titles(edit); });

    mk::CorvaneMenuChrome::sanitizeNow(&bar);
    mk::CorvaneMenuChrome::sanitizeNow(&bar); // a second pass adds no second hook
    QStringList top;
    for (const QAction* a : bar.actions())
        top << a->text();
    EXPECT_EQ(top, (QStringList{"&Edit", "Formats"}));
    EXPECT_EQ(titles(edit), (QStringList{"Undo", "Speech"}));
    // The pass does not go down into submenus: this title would be stripped from a top-level menu.
    EXPECT_EQ(titles(nested), (QStringList{"Start Dictation…"}));
    EXPECT_TRUE(titles(formats).isEmpty());

    // Something adds junk later; the earlier handler sees it, then it goes.
    edit->addAction(QStringLiteral("Emoji & Symbols"));
    // Emitting the signal by hand runs the handlers without opening a popup.
    emit edit->aboutToShow();
    EXPECT_EQ(seenBefore, (QStringList{"Undo", "Speech", "Emoji & Symbols"}));
    EXPECT_EQ(titles(edit), (QStringList{"Undo", "Speech"}));
}

} // namespace
