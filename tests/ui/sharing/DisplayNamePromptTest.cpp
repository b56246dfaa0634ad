// The display-name prompt: the pre-fill from the signed-in account, the
// trimmed save through the real sharing service, and the completion that
// runs once per save, also after Cancel.
#include "support/ParamNames.h"
#include "ui/sharing/FriendsWorld.h"
#include <QPointer>

#include <QLineEdit>
#include <QPushButton>

using namespace mk;
using namespace mk::test;

namespace {

// Shows the prompt by itself, with no add-friend sheet around it, and records what its completion
// receives.
class DisplayNamePromptTest : public FriendsWorld {
protected:
    DisplayNamePrompt* showPrompt()
    {
        // The parent window is made on the first call and used again on later ones, so a test can
        // show a second prompt after closing the first.
        if (!window) {
            window = new QWidget;
            window->resize(480, 480);
            window->show();
            EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        }
        // The completion writes to the fixture and not to the prompt, because it can run when the
        // prompt has already closed.
        auto* prompt = new DisplayNamePrompt(
            me->share->parts().profile, authService.get(), [this](const QString& name) { completed.append(name); },
            window);
        sheets.presentSheet(prompt, window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(prompt));
        return prompt;
    }
    // One entry for each run of the completion, holding the name it was given.
    QStringList completed;
};

// One row of the pre-fill test: the claims of the signed-in account, the text the field must start
// with, and whether that text could be saved as it stands.
struct PrefillCase {
    const char* name;
    docdb::Map claims;
    QString field;
    bool canContinue;
};

MK_PRINT_ROW_AS(PrefillCase, name)

class DisplayNamePrefillTest : public DisplayNamePromptTest, public ::testing::WithParamInterface<PrefillCase> {};

TEST_P(DisplayNamePrefillTest, TheFieldStartsFromTheAccount)
{
    me = &open(QStringLiteral("dora"), GetParam().claims);
    // The prompt reads the account through this service, so it has to be built on the client just
    // opened with the row's claims, before the prompt is shown.
    authService = std::make_unique<AuthService>(
        AuthService::Services{me->client->auth.get(), me->client->functions.get(), me->identity.get(), log.get()});
    DisplayNamePrompt* prompt = showPrompt();
    EXPECT_EQ(prompt->nameField()->text(), GetParam().field);
    EXPECT_EQ(prompt->continueButton()->isEnabled(), GetParam().canContinue);
}

INSTANTIATE_TEST_SUITE_P(
    Accounts, DisplayNamePrefillTest,
    ::testing::Values(PrefillCase{"AccountName", {{"name", "Dora Doe"}, {"email", "dd@example.com"}}, "Dora Doe", true},
                      PrefillCase{"EmailBeforeTheAt", {{"email", "dora.d@example.com"}}, "dora.d", true},
                      PrefillCase{
                          "BlankNameKeptButNotSavable", {{"name", "   "}, {"email", "dd@example.com"}}, "   ", false},
                      PrefillCase{"Nothing", {{"email", ""}}, "", false}),
    [](const ::testing::TestParamInfo<PrefillCase>& param) { return std::string(param.param.name); });

TEST_F(DisplayNamePromptTest, SavesTheTrimmedNameThenClosesThenCompletes)
{
    signIn("dora", false);
    DisplayNamePrompt* prompt = showPrompt();
    // A blank name cannot be sent, not even with Return.
    QTest::keyClicks(prompt->nameField(), " \t ");
    QTest::keyClick(prompt->nameField(), Qt::Key_Return);
    EXPECT_FALSE(prompt->isSaving());
    EXPECT_FALSE(prompt->continueButton()->isEnabled());

    // The blanks typed before are still in the field, so the name now has blanks on both sides,
    // and "Dora" must come out without any.
    QTest::keyClicks(prompt->nameField(), "Dora\t ");
    ASSERT_TRUE(prompt->continueButton()->isEnabled());
    QTest::mouseClick(prompt->continueButton(), Qt::LeftButton);
    EXPECT_TRUE(prompt->isSaving());
    EXPECT_FALSE(prompt->continueButton()->isEnabled());
    // The wait is on the fixture's list and not on the prompt, which deletes itself once it has
    // closed.
    ASSERT_TRUE(eventually([&] { return !completed.isEmpty(); }));
    EXPECT_EQ(completed, QStringList{"Dora"});
    EXPECT_FALSE(sheets.open<DisplayNamePrompt>());
    EXPECT_EQ(field(stored("mk_users/dora/profile/settings"), "displayName"), QStringLiteral("Dora"));
}

TEST_F(DisplayNamePromptTest, CancelBeforeSavingCallsNothingAndDuringASaveStillCompletes)
{
    signIn("dora", false);
    QPointer<DisplayNamePrompt> cancelled = showPrompt();
    QTest::mouseClick(cancelled->cancelButton(), Qt::LeftButton);
    // Leaves time for a completion that should not come, so that the empty list below means
    // something.
    settle();
    // A closed prompt deletes itself.
    EXPECT_TRUE(!cancelled || !cancelled->isVisible());
    EXPECT_TRUE(completed.isEmpty());

    DisplayNamePrompt* prompt = showPrompt();
    QTest::keyClicks(prompt->nameField(), "Dora");
    // Return again while saving starts a second save: one completion each.
    QTest::keyClick(prompt->nameField(), Qt::Key_Return);
    QTest::keyClick(prompt->nameField(), Qt::Key_Return);
    // Cancel closes the prompt but does not call back the two saves already started, so both
    // completions are still to come.
    QTest::mouseClick(prompt->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(prompt->isVisible());
    ASSERT_TRUE(eventually([&] { return completed.size() == 2; }));
    EXPECT_EQ(completed, (QStringList{"Dora", "Dora"}));
}

} // namespace
