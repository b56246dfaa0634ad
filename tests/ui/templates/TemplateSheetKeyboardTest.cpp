// The template editor with the keyboard alone, in every mode.
#include "TemplatesWorld.h"
#include "support/AnsweringConfirmationPresenter.h"
#include "support/ComponentFakes.h"
#include "ui/EveryMode.h"
#include "ui/KeyboardWalk.h"
#include "ui/templates/TemplateDetailSheet.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QPointer>

#include <ostream>

using namespace mk;
using namespace mk::test;

namespace {

class TemplateSheetByKeyboard : public TemplatesWorld, public ::testing::WithParamInterface<ModeCase> {
protected:
    ManualScheduler scheduler;
    RecordingSheetPresenter sheets;
    AnsweringConfirmationPresenter confirmations;
    RecordingAlertPresenter alerts;
};

// Once round the sheet: the bar, the name, the icons row by row, each item
// with its remove button, the field that adds one, sharing and Apply, with
// the ring on each control, and Shift+Tab the same way back. The form's
// scrolling frame and the rows made after the rest of the form take no
// place of their own.
TEST_P(TemplateSheetByKeyboard, TabWalksTheEditorInReadingOrderWithTheRingOnEachControl)
{
    TemplateItem towel{QStringLiteral("i1"), QStringLiteral("Towel"), 0};
    TemplateItem hat{QStringLiteral("i2"), QStringLiteral("Hat"), 1};
    const TaskTemplate t = ownTemplate(*ann, QStringLiteral("T1"), {towel, hat});
    TemplateDetailSheet::Services s;
    s.editor = editorServices(*ann);
    s.sheets = &sheets;
    s.confirmations = &confirmations;
    s.alerts = &alerts;
    s.scheduler = &scheduler;
    auto sheet = std::make_unique<TemplateDetailSheet>(s, t);
    setEnvironmentAppearanceMode(sheet.get(), GetParam().mode);
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    auto* first = sheet->findChild<QWidget*>(QStringLiteral("templateEdit_button_cancel"));
    ASSERT_TRUE(first);
    first->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->hasFocus(); }));

    QStringList order{"templateEdit_button_cancel", "templateEdit_button_save", "templateEdit_field_name"};
    for (int i = 0; i < 18; ++i)
        order << "templateEdit_button_icon";
    order << "templateEdit_list_items"
          << "templateEdit_button_removeItem"
          << "templateEdit_button_removeItem"
          << "templateEdit_field_addItem"
          << "templateEdit_button_shareTemplate"
          << "templateEdit_button_applyToProject";
    const KeyboardWalk forth = walkByTab(first, int(order.size()) + 4);
    EXPECT_EQ(forth.reached, order);
    EXPECT_EQ(forth.withoutRing, QStringList{});

    QStringList backwards{order.first()};
    for (qsizetype i = order.size() - 1; i > 0; --i)
        backwards << order[i];
    EXPECT_EQ(walkByTab(first, int(order.size()) + 4, true).reached, backwards);
}

INSTANTIATE_TEST_SUITE_P(Modes, TemplateSheetByKeyboard, everyMode(), modeName);

} // namespace
