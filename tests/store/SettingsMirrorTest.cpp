/*
 * Follows one settings document into a user's local settings while a mirror is attached, and
 * checks that nothing arrives after it is detached.
 */
#include "PartTest.h"
#include "store/SettingsMirror.h"

using namespace mk;
using namespace mk::test;

namespace {

class SettingsMirrorTest : public PartTest {};

} // namespace

TEST_F(SettingsMirrorTest, TheNewAppearanceKeyWinsOverTheOldFlagAndDetachingStopsTheMirror)
{
    Session& ann = open("ann");
    SettingsMirror mirror(contextFor(ann));
    put("mk_users/ann/profile/settings",
        docdb::Map{{"darkMode", true}, {"appearanceMode", "system"}, {"upcomingDays", 9}});
    mirror.attach();
    settle();
    EXPECT_EQ(ann.settings->stringValue("appearanceMode"), "system");
    EXPECT_EQ(ann.settings->intValue("upcomingDays"), 9);

    // put replaces the whole document, so appearanceMode is gone and darkMode false alone must
    // yield light.
    put("mk_users/ann/profile/settings", docdb::Map{{"darkMode", false}});
    settle();
    EXPECT_EQ(ann.settings->stringValue("appearanceMode"), "light") << "the old flag stands in for a missing mode";

    mirror.detach();
    // Dark differs from the current light, so a mirror still listening would show.
    put("mk_users/ann/profile/settings", docdb::Map{{"appearanceMode", "dark"}});
    settle();
    EXPECT_EQ(ann.settings->stringValue("appearanceMode"), "light");
}
