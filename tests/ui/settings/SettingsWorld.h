/*
 * Gives each test a settings backend that is fully wired before its body runs. The constructor
 * signs "ann" in, builds the services over her client, waits until the auth service reports her,
 * and only then lets the test start. A test chooses an account session with signInSession(),
 * passes the bundle from services() to the widgets, and drives them. It then reads the outcome
 * from the recording fakes, the tracked events, the log lines or the server's copy in profile().
 * The bundle borrows pointers into the fixture, so widgets built from it must be gone before the
 * fixture is.
 */
#pragma once

// The settings window over the embedded backend with the access rules on:
// "ann" signed in to the hosted database, a store, the auth-state and
// sharing services over her client, an account session whose stored session
// each test chooses, and fakes only for what a test answers or watches (the
// notification permission, the desktop, alerts, sheets and time).
#include "access/AccessRules.h"
#include "cloud/docdb/Database.h"
#include "cloud/docdb/Engine.h"
#include "platform/Settings.h"
#include "platform/SettingsCodec.h"
#include "session/AuthService.h"
#include "sharing/ShareService.h"
#include "sharing/server/SharingFunctions.h"
#include "store/AuthAccess.h"
#include "store/DataIdentity.h"
#include "store/FirestoreService.h"
#include "store/NotificationService.h"
#include "support/ComponentFakes.h"
#include "support/ShellFakes.h"
#include "testkit/cloud/TestCloud.h"
#include "testkit/platform/FakeNotificationCenter.h"
#include "testkit/platform/RecordingDesktop.h"
#include "ui/settings/SettingsServices.h"
#include "ui/settings/SettingsStore.h"
#include "updater/UpdaterService.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace mk::test {

// Keeps each prompt open until the test answers it.
class HeldPrompts final : public AlertPresenter {
public:
    // Grows in step with `answers`: entry i of both lists belongs to the same prompt. Entries stay
    // after they are answered, so an index keeps naming the same prompt for the whole test.
    QList<PromptRequest> prompts;
    QList<std::function<void(int, QString)>> answers;
    // Plain alerts leave no record here; only prompts can be checked.
    void showAlert(const AlertRequest&) override {}
    void showPrompt(const PromptRequest& request, std::function<void(int, QString)> done) override
    {
        prompts.append(request);
        answers.append(std::move(done));
    }
    QStringList titles() const
    {
        QStringList out;
        for (const PromptRequest& p : prompts)
            out << p.title;
        return out;
    }
    // Runs the stored callback at once with an empty text. The callback is not removed, so
    // answering the same index twice runs it twice. The index must be one that showPrompt() has
    // already filled.
    void answer(int index, int button) { answers.at(index)(button, {}); }
};

// A text field of a document; empty when missing or of another type.
inline QString textOf(const docdb::Map& doc, const char* field)
{
    const docdb::Value* v = doc.value(QLatin1StringView(field));
    return v && v->asString() ? *v->asString() : QString();
}

// Keeps "not there" apart from false: a missing field gives nullopt, while a stored false gives an
// optional that holds false. Compare the result with a value instead of testing it as a condition.
inline std::optional<bool> boolOf(const docdb::Map& doc, const char* field)
{
    const docdb::Value* v = doc.value(QLatin1StringView(field));
    return v ? v->asBool() : std::nullopt;
}

// Members are declared in the order they depend on each other, because C++ destroys them in
// reverse: the services go before the client access, the settings and the cloud they point to. Put
// a new member after everything it borrows.
class SettingsWorld : public ::testing::Test {
protected:
    cloud::testkit::TestCloud cloud;
    // Borrowed from `cloud` by the sign-in in the constructor; null until then.
    cloud::testkit::CloudClient* client = nullptr;
    std::unique_ptr<ClientAuthAccess> access;
    // The log gets its own settings, so whatever it keeps there stays out of the values the
    // screens and tests use.
    Settings logSettings;
    std::unique_ptr<DiagnosticLog> log;
    std::unique_ptr<DataIdentity> identity;
    Settings settings;
    FakeNotificationCenter center;
    std::unique_ptr<NotificationService> notifications;
    std::unique_ptr<FirestoreService> store;
    // The settings screens' view of `store`.
    std::unique_ptr<FirestoreSettingsStore> settingsStore;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<ShareService> share;
    RecordingAccountSession account;
    RecordingDesktop desktop;
    HeldPrompts alerts;
    RecordingSheetPresenter sheets;
    ManualScheduler scheduler;
    UpdaterService updater{UpdaterConfig{}, UpdaterService::Services{&settings, nullptr, nullptr, {}}};
    QList<std::pair<QString, QVariantMap>> tracked;
    QList<std::pair<AppTheme, bool>> iconsSet;
    int quits = 0;
    // Empty until a test assigns it. It must be set before a screen uploads a report, since
    // calling an empty std::function throws.
    std::function<QCoro::Task<QString>()> upload;

    SettingsWorld()
    {
        // Installed before the sign-in, so everything ann's services do from then on runs with the
        // rules in place.
        cloud.engine()->setRules(AccessRules::all());
        // The server's functions, account deletion among them.
        SharingFunctions::registerOn(cloud.functionsServer());
        log = std::make_unique<DiagnosticLog>(QStringLiteral("MarrowickTest"), QStringLiteral("test"),
                                              DiagnosticLog::Services{&cloud.clock(), &logSettings, {}, false});
        client = &cloud.signIn(QStringLiteral("ann"));
        // One view of ann's sign-in, shared by the identity, the store and the sharing service, so
        // the three cannot disagree about who is signed in.
        access = std::make_unique<ClientAuthAccess>(*client->auth);
        identity = std::make_unique<DataIdentity>(access.get(), log.get());
        notifications = std::make_unique<NotificationService>(center, settings, cloud.clock());
        FirestoreService::Services s;
        s.db = client->database.get();
        s.auth = access.get();
        s.identity = identity.get();
        s.settings = &settings;
        s.clock = &cloud.clock();
        s.log = log.get();
        s.notifications = notifications.get();
        store = std::make_unique<FirestoreService>(s);
        settingsStore = std::make_unique<FirestoreSettingsStore>(*store);
        auth = std::make_unique<AuthService>(
            AuthService::Services{client->auth.get(), client->functions.get(), identity.get(), log.get()});
        ShareService::Services share_;
        share_.db = client->database.get();
        share_.functions = client->functions.get();
        share_.auth = access.get();
        share_.identity = identity.get();
        share_.log = log.get();
        share_.clock = &cloud.clock();
        share = std::make_unique<ShareService>(share_);
        account.setAuthService(auth.get());
        // Passing `account` as the context object ends this connection when the account is
        // destroyed, which happens before `auth` goes because it is declared later.
        QObject::connect(auth.get(), &AuthService::authStateChanged, &account,
                         [this](const AuthState& state) { account.applyFirebaseAuthState(state); });
        // Runs the event loop until the sign-in has come through. EXPECT is used because the fatal
        // ASSERT macros return from the function and cannot be used in a constructor.
        EXPECT_TRUE(QTest::qWaitFor([this] { return auth->authState().isSignedIn(); }));
        // Hands the current state over directly as well, in case it was reached before the
        // connection above existed and no signal follows.
        account.applyFirebaseAuthState(auth->authState());
        // The launch registers these; the notification service reads them.
        SettingsMap digests;
        // Three enabled slots on the full hour: slot 1 at 8:00, slot 2 at 12:00 and slot 3 at
        // 17:00.
        for (int slot = 1; slot <= 3; ++slot) {
            digests.insert_or_assign(QStringLiteral("dailyDigest%1Enabled").arg(slot), SettingValue(true));
            digests.insert_or_assign(QStringLiteral("dailyDigest%1Hour").arg(slot),
                                     SettingValue(qint64(slot == 1   ? 8
                                                         : slot == 2 ? 12
                                                                     : 17)));
            digests.insert_or_assign(QStringLiteral("dailyDigest%1Minute").arg(slot), SettingValue(qint64(0)));
        }
        settings.registerDefaults(digests);
    }

    void signInSession(const QString& email = QStringLiteral("ann@example.org"))
    {
        // Fills only the account session. The database sign-in is separate and was finished by the
        // constructor, so a test that skips this call still has ann signed in there.
        account.session = CorvaneSessionInfo{QStringLiteral("cas-secret"), QStringLiteral("acct-ann"), email};
    }

    // Each call returns a fresh bundle over the same objects, so two windows made from two calls
    // share settings, fakes and counters.
    SettingsServices services()
    {
        SettingsServices s;
        s.settings = &settings;
        s.store = settingsStore.get();
        s.account = &account;
        s.auth = auth.get();
        s.profile = &share->parts().profile;
        s.updater = &updater;
        s.notifications = notifications.get();
        s.log = log.get();
        s.desktop = &desktop;
        s.clock = &cloud.clock();
        s.alerts = &alerts;
        s.sheets = &sheets;
        s.scheduler = &scheduler;
        s.version = QStringLiteral("2.3.1");
        s.website = QUrl(QStringLiteral("https://marrowick.test"));
        s.track = [this](const QString& event, const QVariantMap& properties) { tracked.append({event, properties}); };
        // Looks `upload` up when the report is sent, so a test may assign or replace it after the
        // window was built.
        s.uploadReport = [this] { return upload(); };
        s.quit = [this] { ++quits; };
        // Records the pick and also writes both keys, so code that reads the settings afterwards
        // finds the icon just chosen.
        s.appIcon.set = [this](AppTheme theme, bool light) {
            iconsSet.append({theme, light});
            settings.set(QStringLiteral("macAppIconTheme"), rawValue(theme));
            settings.set(QStringLiteral("macAppIconLight"), light);
        };
        return s;
    }

    // Ann's profile settings document as the server holds it; empty when
    // it does not exist.
    docdb::Map profile()
    {
        // Reads through the admin access and not through ann's client, so a test sees what reached
        // the server. A failed read also gives an empty map.
        const auto snap = QCoro::waitFor(cloud.admin().document(QStringLiteral("mk_users/ann/profile/settings")).get());
        if (!snap.ok() || !snap.value().exists())
            return {};
        return snap.value().data();
    }

    // "category|message" of each log line, newest first.
    QStringList messages() const
    {
        QStringList out;
        for (const auto& e : log->ringSnapshotNewest(DiagnosticLog::kRingCapacity))
            out << e.category + QLatin1Char('|') + e.msg;
        return out;
    }

    int trackedCount(const QString& event) const
    {
        int n = 0;
        for (const auto& [name, properties] : tracked)
            n += name == event;
        return n;
    }

    // The ASSERT returns from this helper only. If the window never becomes active the failure is
    // recorded, but the calling test carries on.
    static void showActive(QWidget* w)
    {
        w->show();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    }
};

} // namespace mk::test
