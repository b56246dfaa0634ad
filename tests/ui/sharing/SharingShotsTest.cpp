// Draws the sharing sheets into PNG files for looking at, when
// MK_SHARING_SHOTS names a folder; skipped otherwise.
#include "SharingScreenWorld.h"
#include "sharing/TemplateSharingService.h"
#include "ui/sharing/FriendPickerView.h"
#include "ui/sharing/ShareManagementModel.h"
#include "ui/sharing/ShareManagementView.h"
#include "ui/sharing/TemplateFriendPickerView.h"
#include "ui/sharing/TemplateShareManagementModel.h"
#include "ui/sharing/TemplateShareManagementView.h"

#include <QDir>

namespace mk::test {
namespace {

class SharingShotsTest : public SharingScreenWorld {
protected:
    // The folder is read before the base SetUp, so a run without it builds no stores or services.
    // GTEST_SKIP returns from here, and gtest then leaves out the test body.
    void SetUp() override
    {
        m_folder = qEnvironmentVariable("MK_SHARING_SHOTS");
        if (m_folder.isEmpty())
            GTEST_SKIP() << "MK_SHARING_SHOTS is not set";
        SharingScreenWorld::SetUp();
    }

    // Writes one picture, such as sharing-projects-dark.png, into the folder. The short wait lets
    // changes made just before, like a card toggled open, reach the widget before it is grabbed.
    void save(QWidget* w, const QString& name)
    {
        settle(80);
        w->grab().save(QDir(m_folder).filePath(name + QStringLiteral(".png")));
    }

    static const char* modeName(AppearanceMode m)
    {
        return m == AppearanceMode::dark ? "dark" : m == AppearanceMode::medium ? "medium" : "light";
    }

    QString m_folder;
};

TEST_F(SharingShotsTest, Sheets)
{
    sharedWith(QStringLiteral("garden"), {QStringLiteral("bob"), QStringLiteral("carol")});
    // With its icon cleared, attic shows how a card is drawn for a project that has none.
    putListed(QStringLiteral("attic"), 2, [](Project& p) { p.icon.reset(); });
    putTemplate(QStringLiteral("Packing list"), 0);
    putTemplate(QStringLiteral("Weekly review"), 1);
    // The templates reach the store with a delay. If the search below ran too early, t would stay
    // a blank record and the sharing would act on that.
    waitFor([&] { return store().templates().size() == 2; }, "templates");
    {
        TaskTemplate t;
        for (const TaskTemplate& x : store().templates())
            if (x.id == QStringLiteral("Weekly review"))
                t = x;
        ASSERT_TRUE(run(alice->share->parts().templates.shareTemplate(t, store())));
        // The copy in t was taken before the sharing, so the shared id and the owner are filled in
        // by hand; the service refuses to add a person to a template that carries no sign of being
        // shared.
        t.sharedTemplateId = t.id;
        t.ownerId = QStringLiteral("alice");
        ASSERT_TRUE(run(alice->share->parts().templates.addMemberToTemplate(
            t, QStringLiteral("bob"), QStringLiteral("bob"), QStringLiteral("bob@example.com"),
            SharingPermissions::viewOnly())));
    }
    // Each round builds its sheets afresh and drops them at its end, so no opened card carries
    // over from one appearance to the next.
    for (AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::medium, AppearanceMode::light}) {
        const QString m = QString::fromLatin1(modeName(mode));
        auto projects = showScreen(std::make_unique<ShareManagementView>(sharing(*alice)), mode);
        projects->model().toggleProject(QStringLiteral("garden"));
        projects->model().toggleInbox();
        save(projects.get(), QStringLiteral("sharing-projects-") + m);

        auto templates = showScreen(std::make_unique<TemplateShareManagementView>(sharing(*alice)), mode);
        templates->model().toggle(QStringLiteral("Weekly review"));
        save(templates.get(), QStringLiteral("sharing-templates-") + m);

        auto picker = showScreen(
            std::make_unique<TemplateFriendPickerView>(sharing(*alice), TaskTemplate{}, QSet<QString>{}), mode);
        save(picker.get(), QStringLiteral("sharing-template-picker-") + m);
    }
    // Both people who are already on garden are passed in, which leaves the picker nobody to
    // offer.
    auto empty = showScreen(
        std::make_unique<FriendPickerView>(sharing(*alice), QStringLiteral("garden"), QStringList{"bob", "carol"}),
        AppearanceMode::medium);
    save(empty.get(), QStringLiteral("sharing-picker-empty-medium"));
    // Bob has a store of his own that hears of the share later; his card can be opened once the
    // template is there.
    waitFor([&] { return bob->store->incomingSharedTemplates().size() == 1; }, "bob receives");
    SharingScreenServices forBob = sharing(*bob);
    auto received = showScreen(std::make_unique<TemplateShareManagementView>(forBob), AppearanceMode::dark);
    received->model().toggle(QStringLiteral("Weekly review"));
    save(received.get(), QStringLiteral("sharing-templates-received-dark"));
    auto bobProjects = showScreen(std::make_unique<ShareManagementView>(forBob), AppearanceMode::light);
    bobProjects->model().toggleProject(QStringLiteral("garden"));
    save(bobProjects.get(), QStringLiteral("sharing-projects-member-light"));
}

} // namespace
} // namespace mk::test
