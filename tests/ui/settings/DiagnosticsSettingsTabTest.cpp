/*
 * Clicks through the diagnostics settings tab and checks what the user sees against what was
 * stored. The tests share one fixture, SettingsWorld: services() goes into the tab, and the
 * fixture's upload, settings, sheets, log, clock and desktop members are set up beforehand or read
 * afterwards. A test that sends a report must assign upload before the click that starts it.
 * Results that arrive later are awaited with a signal spy or qWaitFor, which keep the event loop
 * running.
 */
#include "SettingsWorld.h"
#include "support/ParamNames.h"
#include <QAction>

#include "diagnostics/DiagnosticError.h"
#include "diagnostics/ErrorTelemetryConsent.h"
#include "ui/components/FormToggle.h"
#include "ui/settings/DiagnosticsSettingsTab.h"
#include "ui/settings/MacSettingsView.h"
#include "ui/settings/OptOutNoteSheet.h"

#include <QCoro/QCoroSignal>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace mk::test {
namespace {

using DiagnosticsTab = SettingsWorld;

// Turns a plain function into the coroutine the tab awaits. The function is taken by value, so the
// coroutine owns its copy. An exception thrown by result() is kept in the task and rethrown where
// it is awaited, which is how the error rows reach the tab.
QCoro::Task<QString> answer(std::function<QString()> result)
{
    co_return result();
}

struct ReportCase {
    const char* name;
    // Returns the reference code of a sent report, or throws the DiagnosticError that ends it.
    std::function<QString()> upload;
    // The exact text of the status line, in UTF-8.
    const char* status;
};

MK_PRINT_ROW_AS(ReportCase, name)

class DiagnosticReport : public SettingsWorld, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(DiagnosticReport, TheStatusLineTellsHowTheReportEnded)
{
    signInSession();
    // GetParam() is called when the tab asks for the upload, so one hook serves the success row
    // and the throwing rows alike.
    upload = [this] { return answer(GetParam().upload); };
    DiagnosticsSettingsTab tab(services());
    showActive(&tab);
    // The spy has to exist before the click, or a report that ends at once would go uncounted.
    QSignalSpy finished(&tab, &DiagnosticsSettingsTab::reportFinished);
    tab.sendButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }));
    EXPECT_EQ(tab.statusLabel()->text(), QString::fromUtf8(GetParam().status));
    // After a failure as after a success the button is back in its idle state, so the user can
    // send again.
    EXPECT_TRUE(tab.sendButton()->isEnabled());
    EXPECT_EQ(tab.sendButton()->text(), QStringLiteral("Send Diagnostic Report"));
}

// The function at the end makes the row's name the suffix of the test's name, such as ".../Sent".
// GoogleTest wants these unique and without spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, DiagnosticReport,
    ::testing::Values(ReportCase{"Sent", [] { return QStringLiteral("K7Q2"); }, "Report sent. Reference code: K7Q2"},
                      ReportCase{"ServerMessage",
                                 []() -> QString { throw DiagnosticError::server(QStringLiteral("Quota reached")); },
                                 "Quota reached"},
                      ReportCase{"AlreadySending", []() -> QString { throw DiagnosticError::alreadyInFlight(); },
                                 "A diagnostic report is already being sent."},
                      ReportCase{"NotSignedIn", []() -> QString { throw DiagnosticError::notSignedIn(); },
                                 "Sign in to Marrowick before sending a report."}),
    [](const ::testing::TestParamInfo<ReportCase>& param) { return std::string(param.param.name); });

// Whether the button's icon is drawn in this colour (its solid middle).
bool iconHasInk(const QAbstractButton* button, const QColor& ink)
{
    // At ratio 2 the 14 by 14 icon is drawn with up to 28 by 28 pixels, enough for some to be
    // wholly inside the shape. Blended edge pixels do not match, because the comparison is exact
    // and includes alpha.
    const QImage image = button->icon().pixmap(QSize(14, 14), 2.0).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == ink.rgba())
                return true;
    // An empty icon gives an image of height 0, so the loops do not run and the answer is false.
    return false;
}

// The send icon takes the button's text colour in every mode, also after the
// mode changed with the tab on screen.
TEST_F(DiagnosticsTab, TheSendIconFollowsTheButtonTextThroughModeChanges)
{
    MacSettingsView view(services(), MacSettingsView::Host::window);
    showActive(&view);
    auto* tab = view.findChild<DiagnosticsSettingsTab*>();
    ASSERT_TRUE(tab);
    // Medium comes twice, so returning to a mode already drawn is checked too; an icon left over
    // from dark would fail there.
    for (const char* mode : {"medium", "light", "dark", "medium"}) {
        settings.set(QStringLiteral("appearanceMode"), QString::fromLatin1(mode));
        // The ink is read afresh in each pass. The test does not turn the event loop after the
        // change, so palette and icon have to be up to date when set() returns.
        const QColor ink = tab->sendButton()->palette().color(QPalette::Active, QPalette::ButtonText);
        EXPECT_TRUE(iconHasInk(tab->sendButton(), ink)) << mode << " " << ink.name().toStdString();
    }
}

TEST_F(DiagnosticsTab, WhileSendingTheButtonWaitsAndSignedOutItIsReplaced)
{
    // Built before signInSession(), so this tab meets a user without a session.
    DiagnosticsSettingsTab signedOut(services());
    showActive(&signedOut);
    EXPECT_FALSE(signedOut.sendButton()->isVisible());
    EXPECT_TRUE(signedOut.signInNote()->isVisible());

    signInSession();
    // The upload answers when the test triggers `release`. (Signals with a
    // private tag, such as a timer's `timeout`, trip the sanitizers when
    // awaited.)
    QAction release;
    // The reference to release is held by the closure, not by the coroutine's frame, so both the
    // closure in upload and the action must live until the task has resumed.
    upload = [&release]() -> QCoro::Task<QString> {
        co_await qCoro(&release, &QAction::triggered);
        co_return QStringLiteral("AB12");
    };
    DiagnosticsSettingsTab tab(services());
    showActive(&tab);
    tab.sendButton()->click();
    // Read straight after the click: the tab must enter its sending state before click() returns,
    // or a second click could slip in.
    EXPECT_FALSE(tab.sendButton()->isEnabled());
    EXPECT_EQ(tab.sendButton()->text(), QStringLiteral("Sending\u2026"));
    EXPECT_EQ(tab.statusLabel()->text(), QStringLiteral("Preparing report\u2026"));
    // The trigger is queued so that it fires inside the wait below, after the waiting state has
    // been checked.
    QTimer::singleShot(0, &release, [&release] { release.trigger(); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab.sendButton()->isEnabled(); }));
    EXPECT_EQ(tab.statusLabel()->text(), QStringLiteral("Report sent. Reference code: AB12"));
}

TEST_F(DiagnosticsTab, TheFirstTurnOffOfErrorReportsAsksOnce)
{
    struct Choice {
        bool turnOff;
        bool enabledAfter;
    };
    // Keeping leaves reports enabled, turning off disables them; the toggle and the stored consent
    // must agree in both.
    for (const Choice choice : {Choice{false, true}, Choice{true, false}}) {
        SCOPED_TRACE(choice.turnOff ? "Turn off anyway" : "Keep sending");
        // Both keys go, so the second pass starts like the first. With optOutShown left over, the
        // click would change the setting without asking.
        settings.remove(ErrorTelemetryConsent::Keys::enabled);
        settings.remove(ErrorTelemetryConsent::Keys::optOutShown);
        DiagnosticsSettingsTab tab(services());
        showActive(&tab);
        ASSERT_TRUE(tab.errorReportsToggle()->isChecked());
        tab.errorReportsToggle()->click();
        EXPECT_TRUE(tab.errorReportsToggle()->isChecked()) << "stays on while asking";
        OptOutNoteSheet* note = sheets.open<OptOutNoteSheet>();
        ASSERT_TRUE(note);
        (choice.turnOff ? note->turnOffButton() : note->keepButton())->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !sheets.open<OptOutNoteSheet>(); }));
        EXPECT_EQ(ErrorTelemetryConsent::isEnabled(settings), choice.enabledAfter);
        EXPECT_EQ(tab.errorReportsToggle()->isChecked(), choice.enabledAfter);

        // Asked once: the next change goes straight through.
        tab.errorReportsToggle()->click();
        tab.errorReportsToggle()->click();
        // The two clicks cancel out: after "keep" the value goes true, false, true, and after
        // "turn off" it goes false, true, false.
        EXPECT_EQ(ErrorTelemetryConsent::isEnabled(settings), choice.enabledAfter);
        EXPECT_FALSE(sheets.open<OptOutNoteSheet>());
        // Reads the raw value, since a missing key also counts as enabled and would hide a choice
        // that was not written.
        EXPECT_EQ(settings.value(ErrorTelemetryConsent::Keys::enabled), SettingValue(choice.enabledAfter));
    }
}

TEST_F(DiagnosticsTab, VerboseLoggingFollowsTheLogAndExpiresAfterADay)
{
    DiagnosticsSettingsTab tab(services());
    showActive(&tab);
    EXPECT_FALSE(tab.verboseToggle()->isChecked());
    tab.verboseToggle()->click();
    EXPECT_TRUE(log->isVerboseActive());
    EXPECT_TRUE(tab.verboseToggle()->isChecked());
    EXPECT_TRUE(settings.boolValue(QStringLiteral("corvane.marrowick.verboseDiagnosticsEnabled")));

    tab.diagnosticsToggle()->click();
    // The fallback is true, so a missing key fails here; the click must have stored false.
    EXPECT_FALSE(settings.boolValue(QStringLiteral("corvane.diagnosticsEnabled"), true));

    // A day later the next showing finds the log back at its usual level.
    cloud.clock().advanceSeconds(86'400);
    // The clock has moved 24 × 60 × 60 = 86,400 seconds. Hiding comes first because show() does
    // nothing on a widget that is already visible.
    tab.hide();
    tab.show();
    EXPECT_FALSE(log->isVerboseActive());
    EXPECT_FALSE(tab.verboseToggle()->isChecked());

    // After expiry the switch still works by hand: the first click turns verbose logging on, the
    // second ends it without waiting for the clock.
    tab.verboseToggle()->click();
    tab.verboseToggle()->click();
    EXPECT_FALSE(log->isVerboseActive());
    EXPECT_FALSE(tab.verboseToggle()->isChecked());
}

TEST_F(DiagnosticsTab, LinksOpenTheMakersPages)
{
    DiagnosticsSettingsTab tab(services());
    showActive(&tab);
    tab.contactLink()->click();
    tab.learnLink()->click();
    const QList<QUrl> expected{QUrl(QStringLiteral("https://marrowick.test/contact?app=marrowick&platform=mac")),
                               QUrl(QStringLiteral("https://marrowick.test/privacy#error-reports"))};
    // The list is compared in order, so it must match the order of the clicks above.
    EXPECT_EQ(desktop.openedUrls(), expected);
}

} // namespace
} // namespace mk::test
