// The assignee picker: picking order, names kept in step with ids, the
// footer, "Clear All" and Done, clicked offscreen.
#include "support/AccessibleTree.h"
#include "support/QtPrinters.h"
#include "support/UiDriver.h"
#include "ui/components/FormSection.h"
#include "ui/sharing/AssigneePickerView.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace mk;
using namespace mk::test;

namespace {

using Names = QMap<QString, QString>;

// Makes a member with just the fields these tests use.
SharedProjectMember member(const QString& id, const QString& name, bool owner = false)
{
    SharedProjectMember m;
    m.userId = id;
    m.displayName = name;
    m.isOwner = owner;
    return m;
}

class AssigneePickerViewTest : public ::testing::Test {
protected:
    // The picker is created without a parent, so the fixture has to delete it. In a test that
    // opens none this deletes null, which does nothing.
    void TearDown() override { delete picker; }

    // Opens the picker on three fixed members: Ann, who is the owner, Ben, and "c", whose name is
    // empty. The ids and names passed in are the selection it starts with, and they may hold ids
    // that are not among the three.
    AssigneePickerView* open(QStringList ids = {}, Names names = {})
    {
        picker = new AssigneePickerView({member("a", "Ann", true), member("b", "Ben"), member("c", "")}, std::move(ids),
                                        std::move(names));
        picker->show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(picker));
        ui = std::make_unique<UiDriver>(picker);
        return picker;
    }
    // The member's id is the end of the button's identifier: toggle("a") clicks
    // "assigneePicker_button_toggleMember_a".
    void toggle(const char* id) { ui->click(QStringLiteral("assigneePicker_button_toggleMember_") + id); }
    // isVisibleTo asks whether the button would show if the picker did, so the answer does not
    // depend on the window itself being on screen.
    bool clearAllShown() const { return picker->clearAllButton()->isVisibleTo(picker); }

    AssigneePickerView* picker = nullptr;
    std::unique_ptr<UiDriver> ui;
};

TEST(AssigneePickerFooter, CountsEveryPickedId)
{
    EXPECT_EQ(AssigneePickerView::footerText(0), QStringLiteral("No one assigned \u2014 visible to all members"));
    EXPECT_EQ(AssigneePickerView::footerText(1), QStringLiteral("1 member assigned"));
    EXPECT_EQ(AssigneePickerView::footerText(3), QStringLiteral("3 members assigned"));
}

TEST_F(AssigneePickerViewTest, PicksInOrderAndKeepsNamesInStep)
{
    open();
    // The spy starts after the picker is open, so it counts only the changes made by the clicks
    // below.
    QSignalSpy changed(picker, &AssigneePickerView::selectionChanged);
    EXPECT_FALSE(clearAllShown());
    EXPECT_EQ(picker->footer()->text(), AssigneePickerView::footerText(0));

    toggle("a");
    EXPECT_EQ(picker->footer()->text(), QStringLiteral("1 member assigned"));
    EXPECT_TRUE(heardInWords(picker));
    EXPECT_TRUE(clearAllShown());
    toggle("b");
    toggle("a");
    // Picked a, picked b, unpicked a: only b is left, and its name went with the ids.
    EXPECT_EQ(picker->selectedIds(), QStringList{"b"});
    EXPECT_EQ(picker->selectedNames(), (Names{{"b", "Ben"}}));
    toggle("a");
    // Picking a again puts it at the end and not back in its old place, so the ids follow the
    // order of picking and not that of the member list.
    EXPECT_EQ(picker->selectedIds(), (QStringList{"b", "a"}));
    EXPECT_EQ(picker->selectedNames(), (Names{{"a", "Ann"}, {"b", "Ben"}}));
    // One signal for each of the four toggles so far, and the last one carries the ids as they are
    // now.
    ASSERT_EQ(changed.size(), 4);
    EXPECT_EQ(changed.last().at(0).toStringList(), (QStringList{"b", "a"}));

    // Picking and unpicking restores both values exactly.
    toggle("c");
    // The member "c" has no name, which is the case where a leftover entry in the names would be
    // easy to miss.
    toggle("c");
    EXPECT_EQ(picker->selectedIds(), (QStringList{"b", "a"}));
    EXPECT_FALSE(picker->selectedNames().contains("c"));
}

TEST_F(AssigneePickerViewTest, UnpickingDropsEveryCopyAndClearAllDropsStrangersToo)
{
    // "b" is in the selection twice, and "x" is not one of the picker's members.
    open({"b", "x", "b"}, {{"b", "Ben"}, {"x", "Xena"}});
    // The footer counts ids and not different people: b, x and b make three.
    EXPECT_EQ(picker->footer()->text(), QStringLiteral("3 members assigned"));
    // One click takes out both copies of b, leaving only x with its name.
    toggle("b");
    EXPECT_EQ(picker->selectedIds(), QStringList{"x"});
    EXPECT_EQ(picker->selectedNames(), (Names{{"x", "Xena"}}));

    ui->click("assigneePicker_button_clearAll");
    EXPECT_TRUE(picker->selectedIds().isEmpty());
    EXPECT_TRUE(picker->selectedNames().isEmpty());
    EXPECT_FALSE(clearAllShown());

    ui->click("assigneePicker_button_done");
    // The picker is read here and deleted in TearDown, so Done must close it without deleting it.
    EXPECT_FALSE(picker->isVisible());
}

} // namespace
