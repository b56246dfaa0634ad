#pragma once

#include "../projects/ProjectSettingsWorld.h"
#include "support/AnsweringConfirmationPresenter.h"
#include "support/ComponentFakes.h"
#include "ui/sharing/FriendPickerSheet.h"
#include "ui/sharing/FriendRow.h"
#include "ui/sharing/SharingScreenServices.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QAbstractButton>
#include <QTest>

namespace mk::test {

// Keeps the prompts a screen raised; a test answers the newest.
class AnsweringPrompts final : public AlertPresenter {
public:
    struct Shown {
        PromptRequest request;
        std::function<void(int, QString)> done;
    };
    QList<Shown> shown;
    void showAlert(const AlertRequest&) override {}
    void showPrompt(const PromptRequest& request, std::function<void(int, QString)> done) override
    {
        shown.append({request, std::move(done)});
    }
    void answer(int button = 0)
    {
        Shown s = shown.takeLast();
        s.done(button, QString());
    }
};

// Alice's store and sharing service over the embedded backend with the
// access rules on; Bob and Carol are her friends and listen too. The
// screens' questions, alerts and sheets are answered by the test.
class SharingScreenWorld : public ProjectSettingsWorld {
protected:
    SharingScreenServices sharing(User& user)
    {
        SharingScreenServices s;
        s.store = user.store.get();
        s.share = user.share.get();
        s.accountUid = user.uid();
        s.displayName = [] { return std::optional<QString>(QStringLiteral("Alice A")); };
        s.alerts = &prompts;
        s.confirmations = &confirmations;
        s.sheets = &sheets;
        return s;
    }

    template <typename Screen>
    std::unique_ptr<Screen> showScreen(std::unique_ptr<Screen> screen, AppearanceMode mode = AppearanceMode::dark)
    {
        setEnvironmentAppearanceMode(screen.get(), mode);
        screen->show();
        screen->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(screen.get()));
        return screen;
    }

    // The control carrying an identifier (its object name).
    template <typename W = QWidget>
    static W* named(const QWidget& root, const QString& identifier)
    {
        return root.findChild<W*>(identifier);
    }
    static bool shown(const QWidget* w) { return w && w->isVisibleTo(w->window()); }
    static void click(QWidget* w)
    {
        ASSERT_TRUE(w);
        ASSERT_TRUE(w->isEnabled());
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }

    // The picker's row of the friend with this user id.
    static FriendRow* rowOf(const FriendPickerSheet& picker, const QString& userId)
    {
        for (FriendRow* row : picker.rows())
            if (row->friendRecord().userId == userId)
                return row;
        return nullptr;
    }

    // Stored permissions of a member of a shared project.
    std::optional<SharingPermissions> storedPermissions(const QString& projectId, const QString& memberId)
    {
        const auto info = stored("mk_shared_projects/" + projectId + "/meta/info");
        if (!info)
            return std::nullopt;
        const auto p = Project::from(*info);
        if (!p || !p->members)
            return std::nullopt;
        for (const SharedProjectMember& m : *p->members)
            if (m.userId == memberId)
                return m.permissions;
        return std::nullopt;
    }

    AnsweringPrompts prompts;
    AnsweringConfirmationPresenter confirmations;
    RecordingSheetPresenter sheets;
};

} // namespace mk::test
