/*
 * Cleans a menu bar by matching action titles against a fixed prefix list and by dropping a
 * top-level menu titled "Format". Installing runs one pass at once and arranges repeats; a pass
 * walks the top-level menus, hooks their opening and strips them, and each strip ends by tidying
 * separators. The state kept between passes is a property on the hooked menus.
 */
#include "ui/shell/CorvaneMenuChrome.h"

#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>

namespace mk {
namespace {

constexpr char kSanitizedProperty[] = "mk.menuSanitizer";

// The title as shown, without mnemonic markers ("&File" reads "File").
QString visibleTitle(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    // A marker is skipped and the character after it kept, so "A && B" reads "A & B". An ampersand
    // in last place marks nothing and stays.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        shown.append(text[i]);
    }
    return shown;
}

// Titles are matched as written and as shown, so a mnemonic marker neither
// hides an item nor saves it.
bool titleIs(const QAction* action, const QString& title)
{
    return action->text() == title || visibleTitle(action->text()) == title;
}

bool isJunk(const QAction* action)
{
    const QString shown = visibleTitle(action->text());
    // Both forms are needed: "Emoji && Symbols" matches only as shown, "Emoji & Symbols" only as
    // written.
    for (const QString& prefix : CorvaneMenuChrome::junkTitlePrefixes()) {
        if (action->text().startsWith(prefix, Qt::CaseSensitive) || shown.startsWith(prefix, Qt::CaseSensitive))
            return true;
    }
    return false;
}

} // namespace

const QStringList& CorvaneMenuChrome::junkTitlePrefixes()
{
    static const QStringList prefixes{QStringLiteral("Start Dictation"), QStringLiteral("Emoji & Symbols"),
                                      QStringLiteral("Writing Tools"), QStringLiteral("AutoFill"),
                                      QStringLiteral("Services")};
    return prefixes;
}

void CorvaneMenuChrome::installSanitizer(QMenuBar* menuBar)
{
    sanitizeNow(menuBar);
    const QPointer<QMenuBar> guarded(menuBar);
    const auto pass = [guarded] {
        if (guarded)
            sanitizeNow(guarded);
    };
    // The zero timer fires once control is back in the event loop, so it sees items added later in
    // the current call. With the menu bar as context, the timers and the connection end with it.
    QTimer::singleShot(0, menuBar, pass);
    QTimer::singleShot(400, menuBar, pass);
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, menuBar, [pass](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            pass();
    });
}

void CorvaneMenuChrome::sanitizeNow(QMenuBar* menuBar)
{
    if (!menuBar)
        return;
    const QList<QAction*> items = menuBar->actions();
    for (QAction* item : items) {
        QMenu* submenu = item->menu();
        if (!submenu)
            continue;
        if (titleIs(item, QStringLiteral("Format"))) {
            menuBar->removeAction(item);
            // Removing the action only detaches the menu. One parented to the bar is deleted too;
            // one with another parent is left to its owner.
            if (submenu->parent() == menuBar)
                submenu->deleteLater();
            continue;
        }
        // Earlier handlers of the menu's opening still run first.
        if (!submenu->property(kSanitizedProperty).toBool()) {
            // Passes repeat, so the mark keeps a menu from being connected twice.
            submenu->setProperty(kSanitizedProperty, true);
            QObject::connect(submenu, &QMenu::aboutToShow, submenu, [submenu] { stripJunk(submenu); });
        }
        stripJunk(submenu);
    }
}

void CorvaneMenuChrome::stripJunk(QMenu* menu)
{
    const QList<QAction*> items = menu->actions();
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (isJunk(*it))
            menu->removeAction(*it);
    }
    tidySeparators(menu);
}

void CorvaneMenuChrome::tidySeparators(QMenu* menu)
{
    while (!menu->actions().isEmpty() && menu->actions().first()->isSeparator())
        menu->removeAction(menu->actions().first());
    while (!menu->actions().isEmpty() && menu->actions().last()->isSeparator())
        menu->removeAction(menu->actions().last());
    // Going backwards, a removal shifts only entries already checked. For A, separator, separator,
    // B the entry at 2 goes and the one at 1 stays, since A precedes it.
    for (qsizetype i = menu->actions().size() - 1; i >= 1; --i) {
        const QList<QAction*> items = menu->actions();
        if (i < items.size() && items[i]->isSeparator() && items[i - 1]->isSeparator())
            menu->removeAction(items[i]);
    }
}

} // namespace mk
