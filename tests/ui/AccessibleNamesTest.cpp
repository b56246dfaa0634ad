// What a screen reader hears of the main window and the settings: every
// visible control has a role and a person's words for a name, never its
// identifier (the object name tests find it by), and nothing out of sight is
// announced. The screens are built offscreen over Ann's store and walked
// through their QAccessible interfaces, as the AT-SPI bridge walks them.
#include "settings/SettingsWorld.h"
#include "store/Records.h"
#include "support/AccessibleTree.h"
#include "support/UiDriver.h"
#include "support/WaitUntil.h"
#include "ui/navigation/MacNavModel.h"
#include "ui/settings/MacSettingsView.h"
#include "ui/sharing/AddFriendView.h"
#include "ui/sharing/DisplayNamePrompt.h"
#include "ui/sharing/FriendPickerView.h"
#include "ui/sharing/TemplateFriendPickerView.h"
#include "ui/shell/MacSidebarRootView.h"
#include "ui/shell/SidebarRowButton.h"
#include "ui/tasks/TaskEditSheet.h"
#include "ui/templates/ApplyTemplateSheet.h"
#include "ui/templates/TemplateDetailSheet.h"
#include "ui/templates/TemplatePickerSheet.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QTabWidget>

namespace mk::test {
namespace {

class AccessibleNames : public SettingsWorld {
protected:
    ShellServices shellServices()
    {
        ShellServices s{auth.get(), &account, &shellStore, &nav, &settings, log.get()};
        s.firestore = store.get();
        s.share = share.get();
        s.alerts = &alerts;
        s.sheets = &sheets;
        s.scheduler = &scheduler;
        s.rows.clock = &cloud.clock();
        s.makeSettings = [this](QWidget* parent) -> QWidget* {
            return new MacSettingsView(services(), MacSettingsView::Host::sidebar, parent);
        };
        return s;
    }

    // A project with a task and a note, an Inbox task and a done one, so
    // that the lists show rows and not only their empty states.
    void seed()
    {
        const Timestamp at = cloud.clock().now();
        store->startListening();
        store->addProject(makeProject(QStringLiteral("garden"), QStringLiteral("Garden"), 0, at));
        MKTask inProject = makeTask(QStringLiteral("t1"), QStringLiteral("Water the roses"), at);
        inProject.projectId = QStringLiteral("garden");
        inProject.dueDate = at;
        store->addTask(inProject, false);
        store->addTask(makeTask(QStringLiteral("t2"), QStringLiteral("Call the plumber"), at), false);
        MKTask done = makeTask(QStringLiteral("t3"), QStringLiteral("Buy seeds"), at);
        done.isCompleted = true;
        done.completedAt = at;
        store->addTask(done, false);
        MKNote note = makeNote(QStringLiteral("n1"), QStringLiteral("Planting plan"), 0, at);
        note.body = QStringLiteral("Tulips by the fence.");
        store->addNote(note);
        MK_TRY_VERIFY(store->tasks().size() == 3 && !store->projects().isEmpty() && !store->notes().isEmpty());
    }

    // Each fault of the window and of every sheet open over it, each line
    // marked with where it was heard.
    QStringList faultsOnScreen(QWidget* window, const QString& where)
    {
        UiDriver::settle(10);
        QStringList out;
        for (const QString& f : accessibilityFaults(window))
            out << where + QStringLiteral(": ") + f;
        for (const QPointer<QDialog>& sheet : sheets.sheets)
            if (sheet && sheet->isVisible())
                for (const QString& f : accessibilityFaults(sheet))
                    out << where + QStringLiteral(" sheet ") + sheet->metaObject()->className() + QStringLiteral(": ") +
                               f;
        return out;
    }

    void closeSheets()
    {
        for (const QPointer<QDialog>& sheet : sheets.sheets)
            if (sheet)
                sheet->close();
        UiDriver::settle();
    }

    FakeShellStore shellStore;
    MacNavModel nav;
};

// The sidebar and every section's screen, one after the other.
TEST_F(AccessibleNames, EverySectionOfTheMainWindowIsHeardInWords)
{
    seed();
    MacSidebarRootView view(shellServices());
    view.resize(1200, 800);
    showActive(&view);
    UiDriver ui(&view);

    const QList<MacSidebarItem> sections{MacSidebarItem::today,    MacSidebarItem::tasks,   MacSidebarItem::projects,
                                         MacSidebarItem::calendar, MacSidebarItem::notes,   MacSidebarItem::templates,
                                         MacSidebarItem::friends,  MacSidebarItem::stats,   MacSidebarItem::history,
                                         MacSidebarItem::trash,    MacSidebarItem::settings};
    QStringList faults;
    QStringList heardRows;
    for (MacSidebarItem item : sections) {
        ui.click(sidebarIdentifier(item));
        ASSERT_EQ(nav.selection(), item);
        faults << faultsOnScreen(&view, title(item));
        // MARROWICK_A11Y_DUMP set: what each section says, for a person to
        // read through.
        if (qEnvironmentVariableIsSet("MARROWICK_A11Y_DUMP"))
            for (const Announced& a : announced(&view))
                if (!a.name.isEmpty() || isControlRole(a.role))
                    qInfo("%s| %s [%d] %s -- %s", qPrintable(title(item)), qPrintable(a.className), int(a.role),
                          qPrintable(a.name), qPrintable(a.description));
    }
    for (const Announced& a : announced(&view))
        if (a.objectName.startsWith(QStringLiteral("mac_sidebar_")) && a.className == "mk::SidebarRowButton")
            heardRows << a.name;
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(heardRows, (QStringList{"Today", "Tasks", "Projects", "Calendar", "Notes", "Templates", "Friends",
                                      "Stats", "History", "Trash", "Settings"}));
}

// Every tab of the settings window.
TEST_F(AccessibleNames, EverySettingsTabIsHeardInWords)
{
    signInSession();
    MacSettingsView view(services());
    showActive(&view);
    QTabWidget* tabs = view.tabs();
    QStringList faults;
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        faults << faultsOnScreen(&view, tabs->tabText(i));
        // The tabs out of sight are not announced: none of their controls
        // is heard.
        const QList<Announced> heard = announced(&view);
        for (int other = 0; other < tabs->count(); ++other) {
            if (other == i)
                continue;
            for (QWidget* w : tabs->widget(other)->findChildren<QWidget*>()) {
                EXPECT_TRUE(
                    std::none_of(heard.cbegin(), heard.cend(), [w](const Announced& a) { return a.widget == w; }))
                    << tabs->tabText(other).toStdString() << " heard from " << tabs->tabText(i).toStdString() << ": "
                    << w->metaObject()->className() << " " << w->objectName().toStdString();
            }
        }
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

// The friend code's copy button is an icon alone: it is heard by what it
// does, and by what it did once clicked.
TEST_F(AccessibleNames, TheFriendCodeCopyButtonSaysWhatItDoes)
{
    signInSession();
    MacSettingsView view(services());
    showActive(&view);
    view.tabs()->setCurrentIndex(2);
    UiDriver ui(&view);
    auto* copy = ui.require<QAbstractButton>(QStringLiteral("settings_button_copyFriendCode"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(spokenName(copy), QStringLiteral("Copy Friend Code"));
    ui.click(QStringLiteral("settings_button_copyFriendCode"));
    EXPECT_EQ(spokenName(copy), QStringLiteral("Friend Code Copied"));
}

// The add-friend sheet and the display-name prompt, built as the friends
// screen builds them.
TEST_F(AccessibleNames, TheAddFriendSheetAndTheNamePromptAreHeardInWords)
{
    AddFriendView add({&share->parts(), auth.get(), &sheets, &scheduler});
    showActive(&add);
    EXPECT_TRUE(heardInWords(&add));
    UiDriver ui(&add);
    EXPECT_EQ(spokenName(ui.require(QStringLiteral("addFriend_field_emailOrCode"))),
              QStringLiteral("Email or friend code"));

    DisplayNamePrompt prompt(share->parts().profile, auth.get(), [](const QString&) {});
    showActive(&prompt);
    EXPECT_TRUE(heardInWords(&prompt));
    EXPECT_EQ(spokenName(prompt.nameField()), QStringLiteral("Your name"));
}

// The sheets the screens open, each as its screen opens it: the task
// editor, the template editor for a new and for a kept template, where a
// template's tasks go, which template to use, and whom to add to a project
// or a template. Their bar buttons and actions are heard by their words.
TEST_F(AccessibleNames, EverySheetIsHeardInWords)
{
    seed();
    const Timestamp at = cloud.clock().now();
    TaskTemplate kept = makeTemplate(QStringLiteral("tpl"), QStringLiteral("Packing"), 0, at);
    kept.items = {TemplateItem{QStringLiteral("i1"), QStringLiteral("Towel"), 0}};
    store->saveTemplate(kept, std::nullopt);
    MK_TRY_VERIFY(!store->templates().isEmpty());
    const auto task = [&] {
        for (const MKTask& t : store->tasks())
            if (t.id == QStringLiteral("t1"))
                return t;
        return MKTask{};
    }();
    TemplateDetailSheet::Services editor;
    editor.editor = {store.get(), share.get(), &cloud.clock(), store->effectiveUid(),
                     [] { return std::optional<QString>(QStringLiteral("Ann")); }};
    editor.sheets = &sheets;
    editor.alerts = &alerts;
    editor.scheduler = &scheduler;
    SharingScreenServices sharing;
    sharing.store = store.get();
    sharing.share = share.get();
    sharing.accountUid = store->effectiveUid();
    sharing.alerts = &alerts;
    sharing.sheets = &sheets;
    const TaskRowServices rows{store.get(), &settings, nullptr,        &sheets, nullptr,
                               &scheduler,  nullptr,   &cloud.clock(), nullptr};

    const std::pair<const char*, std::function<QDialog*()>> cases[] = {
        {"task editor",
         [&]() -> QDialog* {
             return new TaskEditSheet({store.get(), &settings, &cloud.clock(), &desktop, nullptr, &sheets}, task,
                                      false);
         }},
        {"new template", [&]() -> QDialog* { return new TemplateDetailSheet(editor, std::nullopt); }},
        {"kept template", [&]() -> QDialog* { return new TemplateDetailSheet(editor, kept); }},
        {"apply template", [&]() -> QDialog* { return new ApplyTemplateSheet(*store, &scheduler, kept); }},
        {"template picker", [&]() -> QDialog* { return new TemplatePickerSheet(rows, std::nullopt); }},
        {"project friends",
         [&]() -> QDialog* { return new FriendPickerView(sharing, QStringLiteral("garden"), QStringList{}); }},
        {"template friends", [&]() -> QDialog* { return new TemplateFriendPickerView(sharing, kept, {}); }},
    };
    QStringList faults;
    for (const auto& [name, make] : cases) {
        std::unique_ptr<QDialog> sheet(make());
        showActive(sheet.get());
        faults << faultsOnScreen(sheet.get(), QString::fromLatin1(name));
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace mk::test
