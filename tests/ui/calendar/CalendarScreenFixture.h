#pragma once

#include "CalendarFixture.h"

#include "support/AnsweringConfirmationPresenter.h"
#include "support/ComponentFakes.h"
#include "support/UiDriver.h"
#include "testkit/platform/RecordingDesktop.h"
#include "ui/components/DeferredCompletion.h"
#include "ui/components/PermissionAlertPresenter.h"
#include "ui/components/TaskListView.h"
#include "ui/components/TaskRowServices.h"
#include "ui/theme/ThemeEnvironment.h"

namespace mk::test {

// The calendar and history screens in a window of their own, offscreen, over
// the signed-in user's real store, with the window's refusal alert and
// recorded sheets, alerts and questions.
class CalendarScreenFixture : public CalendarFixture {
protected:
    void SetUp() override
    {
        CalendarFixture::SetUp();
        calendar = std::make_unique<Calendar>(berlinCalendar());
        completion = std::make_unique<DeferredCompletion>(&scheduler);
        rows.store = me->store.get();
        rows.settings = me->settings.get();
        rows.completion = completion.get();
        rows.sheets = &sheets;
        rows.scheduler = &scheduler;
        rows.clock = &cloud->clock();
        rows.calendar = calendar.get();
        rows.desktop = &desktop;
        window = std::make_unique<QWidget>();
        window->resize(720, 860);
        setEnvironmentAppearanceMode(window.get(), AppearanceMode::dark);
        // The main window's refusal alert, which the history screen takes
        // over while shown.
        windowRefusals = std::make_unique<PermissionAlertPresenter>(*me->store, alerts, window.get());
    }

    void TearDown() override
    {
        windowRefusals.reset();
        window.reset();
        CalendarFixture::TearDown();
    }

    // Puts `screen` into the window and shows it.
    template <typename Screen>
    Screen* present(Screen* screen)
    {
        screen->setParent(window.get());
        screen->setGeometry(window->rect());
        window->show();
        screen->show();
        // Without a window manager (a bare X server) nobody else activates it.
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        UiDriver::settle(5);
        return screen;
    }

    static QStringList rowIds(const TaskListView& list)
    {
        QStringList ids;
        for (const TaskListEntry& e : list.entries())
            if (e.kind == TaskListEntry::Kind::row)
                ids << e.task.id;
        return ids;
    }

    std::unique_ptr<Calendar> calendar;
    ManualScheduler scheduler;
    std::unique_ptr<DeferredCompletion> completion;
    RecordingSheetPresenter sheets;
    RecordingDesktop desktop;
    RecordingAlertPresenter alerts;
    AnsweringConfirmationPresenter confirmations;
    TaskRowServices rows;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<PermissionAlertPresenter> windowRefusals;
};

} // namespace mk::test
