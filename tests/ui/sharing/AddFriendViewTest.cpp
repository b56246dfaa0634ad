// The add-friend sheet: how typed text is read, sending by e-mail and by
// code over the real sharing service, the service's sentences under the
// field, the close after a sent request and the display-name check.
#include "support/ParamNames.h"
#include "ui/sharing/FriendsWorld.h"
#include <QPointer>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace mk;
using namespace mk::test;

namespace {

// Each of the three sentences is what AddFriendView::hint returns for one reading of the typed
// text, so a new wording in the view has to be repeated here.
const QString kEmailHint = QStringLiteral("We'll look up their Marrowick account by email.");
const QString kCodeHint = QStringLiteral("We'll look up their account by friend code.");
const QString kNeitherHint = QStringLiteral("Enter an email address or 8-character friend code.");

TEST(AddFriendInput, TheShapeOfTheTextDecidesTheLookup)
{
    // In each row below send is true exactly when email or code is, and no row is both: "a.b@c"
    // counts as an e-mail although it is short, "ab.cde" as a code although it has a dot.
    struct Case {
        QString input;
        bool email, code, send;
        QString hint;
    };
    // A code needs six characters once blanks at the ends are gone: "ABCDE" fails and "  ABCDEF\t"
    // passes. "\nABCDE\n" has only five letters but passes, because the two line breaks stay and
    // make seven. The five emoji take ten UTF-16 units in a QString and still must fail, so the
    // length has to be counted in characters and not with size().
    const QList<Case> cases{
        {"bob@example.com", true, false, true, kEmailHint},
        {"a.b@c", true, false, true, kEmailHint}, // "." before "@" still counts
        {"bob@example", false, false, false, kNeitherHint},
        {"ab.cde", false, true, true, kCodeHint}, // six characters, a dot, no "@"
        {"ABCDE", false, false, false, kNeitherHint},
        {"ABCDEF", false, true, true, kCodeHint},
        {"  ABCDEF\t", false, true, true, kCodeHint},
        {"\nABCDE\n", false, true, true, kCodeHint}, // line breaks are not trimmed
        {"      ", false, false, false, kNeitherHint}, // spaces only
        {"", false, false, false, kNeitherHint},
        {"\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600", false, false, false, kNeitherHint},
    };
    for (const Case& c : cases) {
        // The expectations in the loop do not stop it, so the trace tells which input a failure
        // belongs to.
        SCOPED_TRACE(c.input.toStdString());
        EXPECT_EQ(AddFriendView::isEmail(c.input), c.email);
        EXPECT_EQ(AddFriendView::isCode(c.input), c.code);
        EXPECT_EQ(AddFriendView::canSend(c.input), c.send);
        EXPECT_EQ(AddFriendView::hint(c.input), c.hint);
    }
}

class AddFriendViewTest : public FriendsWorld {};

// One row of the sending test: what is typed, and either the user the request must reach or the
// sentence that must appear. Rows that succeed leave the sentence empty, since it is read only on
// the failing path.
struct SendCase {
    const char* name;
    const char* typed;
    const char* toUser; // "" when the request must fail
    const char* sentence;
};

MK_PRINT_ROW_AS(SendCase, name)

class AddFriendSendTest : public AddFriendViewTest, public ::testing::WithParamInterface<SendCase> {};

// Runs one row from typing to the final state of the sheet. Both outcomes share the steps up to
// the end of the send and then part on toUser.
TEST_P(AddFriendSendTest, SendsOrShowsTheServiceSentence)
{
    const SendCase& c = GetParam();
    signIn("alice");
    AddFriendView* sheet = showAddFriend();
    ui->type("addFriend_field_emailOrCode", QString::fromUtf8(c.typed));
    // The button is on for the failing rows too. It goes by the shape of the text alone, and
    // whether the account exists, or is the sender's own, is known only once the service has
    // answered.
    EXPECT_TRUE(sheet->sendButton()->isEnabled());
    QTest::mouseClick(sheet->sendButton(), Qt::LeftButton);
    // The send ends later, in the event loop. ASSERT stops the test on a timeout, because the
    // checks below would otherwise read a sheet that is still sending.
    ASSERT_TRUE(eventually([&] { return !sheet->isSending(); }));

    // An empty toUser, one whose first character is the terminator, marks a row that must fail.
    if (!*c.toUser) {
        EXPECT_TRUE(sheet->errorLabel()->isVisible());
        EXPECT_EQ(sheet->errorLabel()->text(), QString::fromUtf8(c.sentence));
        // The typed text stays after a failure, so it can be corrected and sent again.
        EXPECT_EQ(sheet->field()->text(), QString::fromUtf8(c.typed));
        EXPECT_FALSE(sheet->successLine()->isVisible());
        EXPECT_TRUE(idsIn("mk_friend_requests").isEmpty());
        // Sending again first takes the old sentence away.
        QList<std::optional<QString>> shown;
        QObject::connect(me->share.get(), &ShareService::shareErrorChanged, sheet,
                         [&] { shown.append(me->share->shareError()); });
        QTest::mouseClick(sheet->sendButton(), Qt::LeftButton);
        ASSERT_TRUE(eventually([&] { return !sheet->isSending(); }));
        // The label reads the same before and after the second send, so it cannot show that the
        // sentence went away in between. The recorded changes can: first no sentence, as the send
        // starts, then the same sentence again.
        EXPECT_EQ(shown, (QList<std::optional<QString>>{std::nullopt, QString::fromUtf8(c.sentence)}));
        EXPECT_TRUE(sheet->errorLabel()->isVisible());
        return;
    }
    EXPECT_FALSE(sheet->errorLabel()->isVisible());
    EXPECT_TRUE(sheet->successLine()->isVisible());
    // Success empties the field, and the hint follows the text back to the sentence for an empty
    // field.
    EXPECT_EQ(sheet->field()->text(), QString());
    EXPECT_EQ(sheet->hintLabel()->text(), kNeitherHint);
    const QStringList sent = idsIn("mk_friend_requests");
    // The id of the new request is not known here, so it is taken from the list. The size has to
    // be asserted first, because first() on an empty list is undefined.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(field(stored("mk_friend_requests/" + sent.first()), "toUserId"), QString::fromUtf8(c.toUser));
    // It closes 1.5 seconds later on its own.
    scheduler.advance(AddFriendView::kCloseDelayMs - 1);
    // One millisecond short of the delay the sheet is still up, and the next one closes it. The
    // test moves the scheduler by hand, so both sides of the limit are checked without waiting.
    EXPECT_TRUE(sheet->isVisible());
    scheduler.advance(1);
    EXPECT_FALSE(sheets.open<AddFriendView>());
}

// The name of each row becomes part of the test's name, so it has to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Requests, AddFriendSendTest,
    ::testing::Values(SendCase{"ByEmail", " Bob@Example.com", "bob", ""},
                      SendCase{"ByCodeLowerCase", "carolcode", "carol", ""},
                      SendCase{"UnknownEmail", "zed@example.com", "",
                               "No account found for that email. They may have signed up differently \u2014 try their "
                               "friend code instead."},
                      SendCase{"UnknownCode", "NOPE2345", "",
                               "Invalid friend code. Double-check the code and try again."},
                      SendCase{"OwnEmail", "alice@example.com", "", "You can't add yourself as a friend."}),
    [](const ::testing::TestParamInfo<SendCase>& param) { return std::string(param.param.name); });

TEST_F(AddFriendViewTest, OpeningClearsAnOldSentenceAndAsksForANameOnlyWhenNoneIsSet)
{
    signIn("alice");
    // The sentence is held by the sharing service and not by the sheet, so one that was set before
    // the sheet exists would show up in it unless opening cleared it.
    me->share->setShareError(QStringLiteral("left by another screen"));
    AddFriendView* sheet = showAddFriend();
    EXPECT_EQ(me->share->shareError(), std::nullopt);
    EXPECT_FALSE(sheet->errorLabel()->isVisible());
    EXPECT_FALSE(sheet->successLine()->isVisible());
    EXPECT_EQ(sheet->hintLabel()->text(), kNeitherHint);
    // The name check may still be running when the sheet is up. Without this wait the next line
    // could pass only because the prompt had not come yet.
    settle();
    EXPECT_EQ(sheets.open<DisplayNamePrompt>(), nullptr);
}

TEST_F(AddFriendViewTest, WithoutANameThePromptComesUpOverTheSheet)
{
    // No profile name and no account name or e-mail to fall back on.
    signIn("dora", false);
    AddFriendView* sheet = showAddFriend();
    ASSERT_TRUE(eventually([&] { return sheets.open<DisplayNamePrompt>(); }));
    DisplayNamePrompt* prompt = sheets.open<DisplayNamePrompt>();
    // With the sheet as its parent the prompt stays above it.
    EXPECT_EQ(prompt->parentWidget(), sheet);
    EXPECT_TRUE(prompt->nameField()->text().isEmpty());
    EXPECT_FALSE(prompt->continueButton()->isEnabled());
    // Closing the prompt leaves the sheet as it was.
    QTest::mouseClick(prompt->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(sheet->isVisible());
}

TEST_F(AddFriendViewTest, OneRequestAtATime)
{
    signIn("alice");
    AddFriendView* sheet = showAddFriend();
    QTest::keyClicks(sheet->field(), "bob@example.com");
    QTest::mouseClick(sheet->sendButton(), Qt::LeftButton);
    // Checked straight after the click, with no waiting: the sheet has to be locked before control
    // returns to the event loop, or a quick second click would get through.
    EXPECT_TRUE(sheet->isSending());
    EXPECT_FALSE(sheet->sendButton()->isEnabled());
    // Return in the field while the request runs starts nothing either.
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return !sheet->isSending(); }));
    // Gives a second request, had one been started, the time to reach the store before the
    // requests are counted.
    settle();
    EXPECT_EQ(idsIn("mk_friend_requests").size(), 1);
    EXPECT_EQ(me->share->shareError(), std::nullopt);
}

TEST_F(AddFriendViewTest, CancelClosesAtOnce)
{
    signIn("alice");
    // QPointer turns null when the sheet is deleted, so the check at the end can be made whether
    // the sheet is already gone or only hidden.
    QPointer<AddFriendView> sheet = showAddFriend();
    ui->click("addFriend_button_cancel");
    // A closed sheet deletes itself.
    EXPECT_TRUE(!sheet || !sheet->isVisible());
}

} // namespace
