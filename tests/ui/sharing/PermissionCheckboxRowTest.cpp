// The permission checkboxes: one click hands on the shown flags with only
// that flag flipped, read-only boxes hand on nothing, and the row always
// shows the member it was given.
#include "support/AccessibleTree.h"
#include "support/ParamNames.h"
#include "ui/sharing/PermissionCheckboxRow.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QTest>
#include <gtest/gtest.h>

namespace mk::test {
namespace {

// One case: the row starts with `shown`, the box labelled `box` is clicked, and the callback must
// receive `sent`. The four flags in braces run view, add, edit, mark done.
struct Toggle {
    const char* name;
    SharingPermissions shown;
    QString box;
    SharingPermissions sent;
};

MK_PRINT_ROW_AS(Toggle, name)

class PermissionCheckboxRowTest : public ::testing::TestWithParam<Toggle> {};

TEST_P(PermissionCheckboxRowTest, AClickSendsTheShownFlagsWithOnlyThatOneFlipped)
{
    const Toggle& t = GetParam();
    SharedProjectMember member;
    member.userId = QStringLiteral("bob");
    member.permissions = t.shown;
    QList<SharingPermissions> sent;
    QWidget window;
    // The window owns the row. `sent` is declared before the window and so destroyed after it,
    // which keeps the captured reference valid for the row's whole life.
    auto* row = new PermissionCheckboxRow(
        member, true, [&](const SharingPermissions& p) { sent.append(p); }, &window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The identifier is derived from the label: "Mark Done" gives
    // component_button_permissionMarkDone.
    auto* box = window.findChild<PermissionBox*>(PermissionCheckboxRow::identifier(t.box));
    ASSERT_TRUE(box);
    // Found by its identifier, heard by its label.
    EXPECT_EQ(spokenName(box), t.box);
    const bool before = box->isOn();
    QTest::mouseClick(box, Qt::LeftButton);
    // A second click before the screen passes a new member sends the same.
    QTest::mouseClick(box, Qt::LeftButton);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent.at(0), t.sent);
    EXPECT_EQ(sent.at(1), t.sent);
    EXPECT_EQ(box->isOn(), before) << "the row shows what it was given, not what it sent";
    member.permissions = t.sent;
    // Only a new member moves the box. Viewing with Add off, the clicks leave it off, and it turns
    // on here.
    row->setMember(member);
    EXPECT_NE(box->isOn(), before);
}

// The cases set and clear flags from mixed, empty and full starts. Clearing View while Edit is on
// shows that no flag drags another with it. The names become test names, so gtest allows no spaces
// in them.
INSTANTIATE_TEST_SUITE_P(
    Flags, PermissionCheckboxRowTest,
    ::testing::Values(
        Toggle{"viewOnlyAddsAdd", SharingPermissions::viewOnly(), QStringLiteral("Add"), {true, true, false, false}},
        Toggle{
            "clearingViewKeepsEdit", {true, false, true, false}, QStringLiteral("View"), {false, false, true, false}},
        Toggle{"allClearSetsComplete",
               {false, false, false, false},
               QStringLiteral("Mark Done"),
               {false, false, false, true}},
        Toggle{"allSetClearsEdit", SharingPermissions::all(), QStringLiteral("Edit"), {true, true, false, true}}),
    [](const ::testing::TestParamInfo<Toggle>& p) { return std::string(p.param.name); });

// All flags start on, so a box that reacted to the click would show up in `calls`. The labels are
// gathered in row order, which the index below relies on.
TEST(PermissionCheckboxRowReadOnly, ClicksDoNothingAndNoBoxCarriesAnIdentifier)
{
    SharedProjectMember member;
    member.permissions = SharingPermissions::all();
    int calls = 0;
    QWidget window;
    auto* row = new PermissionCheckboxRow(
        member, false, [&](const SharingPermissions&) { ++calls; }, &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QStringList labels;
    for (PermissionBox* box : row->boxes()) {
        labels.append(box->text());
        EXPECT_TRUE(box->objectName().isEmpty());
        EXPECT_TRUE(box->isOn());
        QTest::mouseClick(box, Qt::LeftButton);
    }
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(labels, (QStringList{"View", "Add", "Edit", "Mark Done"}));
    // Making the row editable gives the boxes their identifiers; index 3 is Mark Done, the last
    // label.
    row->setEditable(true);
    EXPECT_EQ(row->boxes().at(3)->objectName(), QStringLiteral("component_button_permissionMarkDone"));
}

} // namespace
} // namespace mk::test
