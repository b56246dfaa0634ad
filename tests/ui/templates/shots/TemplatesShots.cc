// Draws the notes screen and the template sheets into PNG files, for
// looking at: a seeded store over the embedded backend, the real widgets,
// one picture per state and appearance.
//
//   screenshots templates <folder>
#include "models/MKNote.h"
#include "support/ScreenShots.h"
#include "support/ShotWorld.h"
#include "ui/components/OptionCard.h"
#include "ui/notes/MacNotesView.h"
#include "ui/notes/NoteEditSheet.h"
#include "ui/templates/ApplyTemplateSheet.h"
#include "ui/templates/TemplateDetailSheet.h"
#include "ui/templates/TemplatePickerSheet.h"

#include <QApplication>

using namespace mk;

namespace {

using test::folder;
using test::modeName;
using test::save;
using test::settle;
using test::shoot;

// The builders only make values. Nothing reaches the store until the result is passed to put.
struct World : test::ShotWorld {
    MKNote note(const QString& id, const QString& title, const QString& body, qint64 order)
    {
        MKNote n;
        n.id = id;
        n.title = title;
        n.body = body;
        n.sortOrder = order;
        n.createdAt = n.updatedAt = cloud.clock().now();
        return n;
    }

    TaskTemplate templ(const QString& id, const QString& name, const QString& icon, QStringList lines, qint64 order)
    {
        TaskTemplate t;
        t.id = id;
        t.name = name;
        t.icon = icon;
        t.sortOrder = order;
        // The index gives both the id and the order: "trip" with three lines gets the items
        // trip-0, trip-1 and trip-2 with the orders 0, 1 and 2.
        for (int i = 0; i < lines.size(); ++i)
            t.items.append(TemplateItem{QStringLiteral("%1-%2").arg(id).arg(i), lines[i], i});
        t.createdAt = t.updatedAt = cloud.clock().now();
        return t;
    }
};

} // namespace

// The states are drawn in the order in which the store fills: the empty notes screen first, then
// notes, then templates and a project. A seed moved up would show in pictures that are meant to be
// without it.
int mk::shots::templates(int argc, char** argv)
{
    // Widgets need the application object, and being declared before the world it is also
    // destroyed after it.
    QApplication app(argc, argv);
    folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    // Creates the missing parent folders too, and an existing folder is fine.
    QDir().mkpath(folder);
    World world;
    // Listening starts before anything is put, and settle lets the first, empty answer arrive.
    world.store->startListening();
    settle();
    const QList<AppearanceMode> modes{AppearanceMode::dark, AppearanceMode::medium, AppearanceMode::light};

    // Has to run before the first note is put. Each appearance gets a new view, so no state
    // carries over from one picture to the next.
    for (AppearanceMode mode : modes) {
        MacNotesView empty(world.rows(), nullptr);
        shoot(&empty, mode, {900, 640}, QStringLiteral("notes-empty"));
    }

    // Spaces at both ends and a line break in the middle show what a card makes of an untidy body.
    const QString longBody = QStringLiteral(
        "  Buy flour, eggs, milk and butter for the weekend pancakes.\nAsk Sam about the bike rack and the "
        "trailer; check the tyre pressure before Sunday. Then call the garage about the rattle.  ");
    world.put("mk_users/ann/notes/n1", world.note("n1", "Weekend plans", longBody, 0).toFirestoreData());
    world.put("mk_users/ann/notes/n2", world.note("n2", "Short one", "Just a line", 1).toFirestoreData());
    // The third note pairs an overlong title with an empty body, the opposite of the first one.
    world.put("mk_users/ann/notes/n3", world
                                           .note("n3",
                                                 "A title long enough to be cut off at the end of the card line "
                                                 "because it goes on and on",
                                                 "", 2)
                                           .toFirestoreData());
    // The notes have to be in the store before the views are built, and the editor below takes
    // notes().first(), which needs a list that is not empty.
    settle();
    for (AppearanceMode mode : modes) {
        MacNotesView notes(world.rows(), nullptr);
        shoot(&notes, mode, {1100, 640}, QStringLiteral("notes-list"));
    }
    {
        // Without a note the sheet opens for a new one; given the store's first note, the second
        // sheet opens for editing.
        NoteEditSheet fresh({world.store.get(), &world.cloud.clock(), nullptr}, std::nullopt, std::nullopt);
        shoot(&fresh, AppearanceMode::medium, NoteEditSheet::kIdealSize, QStringLiteral("note-editor-new"));
        NoteEditSheet editing({world.store.get(), &world.cloud.clock(), nullptr}, world.store->notes().first(),
                              std::nullopt);
        shoot(&editing, AppearanceMode::medium, NoteEditSheet::kIdealSize, QStringLiteral("note-editor-editing"));
    }

    // Used in two ways: the editor and apply sheets get this value directly, while the picker
    // finds the copy put in the store.
    const TaskTemplate trip = world.templ("trip", "Trip", "airplane", {"Passport", "Charger", "Toothbrush"}, 0);
    world.put("mk_users/ann/templates/trip", trip.toFirestoreData());
    // Gives the user one real project beside the inbox.
    Project work;
    work.id = "work";
    work.name = "Work";
    work.icon = "briefcase.fill";
    work.createdAt = work.updatedAt = world.cloud.clock().now();
    world.put("mk_users/ann/projects/work", work.toFirestoreData());
    settle();

    // Only the services set here are given. The editor pictures are taken without clicking
    // anything, so sharing, confirmations and alerts are left out.
    TemplateDetailSheet::Services services;
    services.editor.store = world.store.get();
    services.editor.clock = &world.cloud.clock();
    services.editor.accountUid = QStringLiteral("ann");
    services.sheets = &world.sheets;
    services.scheduler = &world.scheduler;
    for (AppearanceMode mode : modes) {
        TemplateDetailSheet fresh(services, std::nullopt);
        shoot(&fresh, mode, TemplateDetailSheet::kIdealSize, QStringLiteral("template-editor-new"));
    }
    {
        TemplateDetailSheet own(services, trip);
        shoot(&own, AppearanceMode::medium, TemplateDetailSheet::kIdealSize, QStringLiteral("template-editor-own"));
        // Its project id names a project that was never put, and the editor shows such a template
        // as read-only. It is a changed copy, so `trip` stays as it was for the sheets below.
        TaskTemplate orphan = trip;
        orphan.projectId = QStringLiteral("gone");
        TemplateDetailSheet readOnly(services, orphan);
        shoot(&readOnly, AppearanceMode::medium, TemplateDetailSheet::kIdealSize,
              QStringLiteral("template-editor-readonly"));
    }
    for (AppearanceMode mode : modes) {
        ApplyTemplateSheet apply(*world.store, &world.scheduler, trip);
        // Mode, size and show() are done here because the click has to come before shoot, on a
        // sheet that is already up and laid out. The picture then has the confirmation in it.
        setEnvironmentAppearanceMode(&apply, mode);
        apply.resize(ApplyTemplateSheet::kIdealSize);
        apply.show();
        settle();
        // The click really applies the template, so each of the three passes adds its tasks to the
        // inbox again.
        apply.findChild<OptionCard*>(QStringLiteral("applyTemplate_button_inbox"))->click();
        shoot(&apply, mode, ApplyTemplateSheet::kIdealSize, QStringLiteral("apply-sheet-added"));
    }
    for (AppearanceMode mode : modes) {
        TemplatePickerSheet picker(world.rows(), std::nullopt);
        shoot(&picker, mode, TemplatePickerSheet::kIdealSize, QStringLiteral("picker"));
        // The same picker gives two pictures, before and after a click on its first card. The
        // second uses save, since shoot has already set the mode and the size, and so the mode is
        // added to the file name by hand.
        picker.findChild<OptionCard*>(QStringLiteral("templatePicker_button_template"))->click();
        save(&picker, QStringLiteral("picker-added-") + QLatin1String(modeName(mode)));
    }
    // The listeners are taken off while the world they report to still exists.
    world.store->stopListening();
    return 0;
}
