// The sheets that offer a choice (where a template's tasks go, which
// template to use, which friend to add) with the keyboard alone, in every
// mode.
#include "TemplatesWorld.h"
#include "support/ComponentFakes.h"
#include "support/ModeShots.h"
#include "support/UiDriver.h"
#include "ui/EveryMode.h"
#include "ui/KeyboardWalk.h"
#include "ui/sharing/FriendPickerView.h"
#include "ui/sharing/TemplateFriendPickerView.h"
#include "ui/templates/ApplyTemplateSheet.h"
#include "ui/templates/TemplatePickerSheet.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <ostream>
#include <tuple>

using namespace mk;
using namespace mk::test;

namespace {

struct SheetCase {
    const char* name;
    // The control the walk starts from: the sheet's first.
    const char* first;
};

void PrintTo(const SheetCase& c, std::ostream* out)
{
    *out << c.name;
}

using Param = std::tuple<SheetCase, ModeCase>;

std::string paramName(const ::testing::TestParamInfo<Param>& param)
{
    return std::string(std::get<0>(param.param).name) + std::get<1>(param.param).name;
}

class ChoiceSheetsByKeyboard : public TemplatesWorld, public ::testing::WithParamInterface<Param> {
protected:
    void TearDown() override
    {
        sheet.reset();
        TemplatesWorld::TearDown();
    }

    SharingScreenServices sharing()
    {
        SharingScreenServices s;
        s.store = ann->store.get();
        s.share = ann->share.get();
        s.accountUid = ann->uid();
        s.displayName = [] { return std::optional<QString>(QStringLiteral("Ann")); };
        s.alerts = &alerts;
        s.sheets = &sheets;
        return s;
    }

    // The sheet of the case, and the controls Tab should meet on it in
    // reading order.
    QStringList open(const QString& which)
    {
        const QString friendRow = which == "TemplateFriends" ? QStringLiteral("templateFriendPicker_button_addMember_")
                                                             : QStringLiteral("friendPicker_button_addMember_");
        QStringList friends;
        for (const Friend& f : ann->store->friends())
            friends << friendRow + f.id;
        QStringList order;
        if (which == "Apply") {
            putProject(*ann, QStringLiteral("garden"), 0);
            putProject(*ann, QStringLiteral("house"), 1);
            EXPECT_TRUE(spinUntil([&] { return ann->store->projects().size() == 2; }));
            const TaskTemplate t = ownTemplate(*ann, QStringLiteral("T1"), {line("a", "A", 0)});
            sheet = std::make_unique<ApplyTemplateSheet>(*ann->store, &scheduler, t);
            order << "applyTemplate_button_done"
                  << "applyTemplate_button_inbox"
                  << "applyTemplate_button_project"
                  << "applyTemplate_button_project";
        } else if (which == "Picker") {
            ownTemplate(*ann, QStringLiteral("T1"), {line("a", "A", 0)});
            TaskRowServices rows{ann->store.get(), ann->settings.get(), nullptr, &sheets, nullptr, &scheduler,
                                 nullptr,          &cloud->clock(),     nullptr};
            sheet = std::make_unique<TemplatePickerSheet>(rows, std::nullopt);
            // The list holds a stop of its own, as every task list does, for
            // scrolling it by the keys.
            order << "templatePicker_button_done"
                  << "templatePicker_list";
            // The own template, then the five built-in ones.
            for (int i = 0; i < 6; ++i)
                order << "templatePicker_button_template";
        } else if (which == "ProjectFriends") {
            sheet = std::make_unique<FriendPickerView>(sharing(), QStringLiteral("garden"), QStringList{});
            order << "friendPicker_button_cancel" << friends << "friendPicker_button_addNewFriend";
        } else {
            const TaskTemplate t = ownTemplate(*ann, QStringLiteral("T1"), {line("a", "A", 0)});
            sheet = std::make_unique<TemplateFriendPickerView>(sharing(), t, QSet<QString>{});
            order << "templateFriendPicker_button_cancel"
                  << "templateFriendPicker_button_permission_Full Access"
                  << "templateFriendPicker_button_permission_Read Only" << friends
                  << "templateFriendPicker_button_addNewFriend";
        }
        setEnvironmentAppearanceMode(sheet.get(), std::get<1>(GetParam()).mode);
        sheet->show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
        UiDriver::settle(5);
        return order;
    }

    ManualScheduler scheduler;
    RecordingSheetPresenter sheets;
    RecordingAlertPresenter alerts;
    std::unique_ptr<QDialog> sheet;
};

// Once round the sheet from its bar: each choice as the sheet shows it, top
// down, with the ring on each, and Shift+Tab the same way back. The list's
// scrolling frame takes no place of its own, and rows made after the rest of
// the sheet are met where they stand.
TEST_P(ChoiceSheetsByKeyboard, TabWalksTheChoicesInReadingOrderWithTheRingOnEachControl)
{
    const SheetCase& c = std::get<0>(GetParam());
    const QStringList order = open(QString::fromLatin1(c.name));
    ASSERT_GE(order.size(), 3);
    auto* first = sheet->findChild<QWidget*>(QString::fromLatin1(c.first));
    ASSERT_TRUE(first);
    first->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->hasFocus(); }));

    // The ring on the second control, for people to look at.
    QTest::keyClick(first, Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    shootInEachMode(sheet.get(), QStringLiteral("keyboard-") + QString::fromLatin1(c.name));
    first->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->hasFocus(); }));

    const KeyboardWalk forth = walkByTab(first, int(order.size()) + 4);
    EXPECT_EQ(forth.reached, order);
    EXPECT_EQ(forth.withoutRing, QStringList{});

    QStringList backwards{order.first()};
    for (qsizetype i = order.size() - 1; i > 0; --i)
        backwards << order[i];
    EXPECT_EQ(walkByTab(first, int(order.size()) + 4, true).reached, backwards);
}

INSTANTIATE_TEST_SUITE_P(Sheets, ChoiceSheetsByKeyboard,
                         ::testing::Combine(::testing::Values(SheetCase{"Apply", "applyTemplate_button_done"},
                                                              SheetCase{"Picker", "templatePicker_button_done"},
                                                              SheetCase{"ProjectFriends", "friendPicker_button_cancel"},
                                                              SheetCase{"TemplateFriends",
                                                                        "templateFriendPicker_button_cancel"}),
                                            everyMode()),
                         paramName);

} // namespace
