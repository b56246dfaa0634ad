/*
 * Runs the updater against a feed served on this machine, with real signatures and a recording
 * desktop in place of the browser. A test builds signed entries with item, wraps them with feed,
 * hands them to the server and lets an updater from make check them. Results are then read from
 * the updater, from its signals or from the dialog that the presenter shows. Checks are
 * asynchronous, so the helpers wait for a signal before anything is read. Settings and tracked
 * events belong to the fixture and outlast a single updater.
 */
#include "updater/UpdaterService.h"

#include "support/AccessibleTree.h"
#include "support/LoopbackHttpServer.h"
#include "support/UiDriver.h"
#include "ui/updater/UpdateCheckDialog.h"
#include "ui/updater/UpdatePresenter.h"

#include "platform/Ed25519.h"
#include "platform/QtHttpClient.h"
#include "platform/Settings.h"
#include "testkit/platform/RecordingDesktop.h"

#include <QLabel>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace mk::test {
namespace {

// Serves one fixed body to every request.
class FeedServer {
public:
    FeedServer()
    {
        // The body and status are read when a request arrives, so a test can change them between
        // two checks of the same updater.
        m_server.setResponder([this](const LoopbackHttpServer::Received&) {
            return LoopbackHttpServer::response(status, body, {{"Content-Type", "application/xml"}});
        });
    }
    QString url() const { return m_server.url(QStringLiteral("/appcast.xml")).toString(); }
    int requests() const { return int(m_server.received().size()); }

    QByteArray body;
    int status = 200;

private:
    // Declared last so that it is destroyed first; its responder reads the two members above.
    LoopbackHttpServer m_server;
};

class UpdaterServiceTest : public ::testing::Test {
protected:
    // New key pairs are made for each test. The configuration carries the public half of the
    // first, and the second signs entries that must be refused.
    UpdaterServiceTest() : keys(*Ed25519::generate()), otherKeys(*Ed25519::generate()) {}

    // The version is the one the updater believes it is running; feed entries are measured against
    // it.
    UpdaterConfig config(const QString& version = QStringLiteral("1.4")) const
    {
        return {server.url(), QString::fromLatin1(keys.publicKey.toBase64()), version};
    }

    std::unique_ptr<UpdaterService> make(UpdaterConfig c)
    {
        // The updater receives pointers to the fixture's members, and its callback writes to the
        // fixture's events, so it must not outlive the fixture.
        return std::make_unique<UpdaterService>(
            std::move(c),
            UpdaterService::Services{&settings, &http, &desktop, [this](const QString& e, const QVariantMap& p) {
                                         events.append({e, p});
                                     }});
    }

    // Builds one signed feed entry. When signedVersion is given, the signature covers that version
    // while the XML shows the other: item("1.6", "", keys, "1.9") shows 1.6 but is signed as 1.9.
    // The notes link is added after signing and is not covered by the signature.
    QByteArray item(const QString& version, const QString& channel, const Ed25519::KeyPair& signer,
                    const QString& signedVersion = {}, const QByteArray& notes = {}) const
    {
        AppcastItem it;
        it.version = signedVersion.isEmpty() ? version : signedVersion;
        it.channel = channel;
        it.link = QUrl(QStringLiteral("https://example.org/marrowick/") + version);
        const QByteArray signature = *Ed25519::sign(signer.privateKey, Appcast::signedPayload(it));
        QByteArray xml = "<item><title>Marrowick " + version.toUtf8() + "</title><version>" + version.toUtf8() +
                         "</version>";
        if (!channel.isEmpty())
            xml += "<channel>" + channel.toUtf8() + "</channel>";
        if (!notes.isEmpty())
            xml += "<sparkle:releaseNotesLink>" + notes + "</sparkle:releaseNotesLink>";
        return xml + "<link>" + it.link.toEncoded() + "</link><signature>" + signature.toBase64() +
               "</signature></item>";
    }

    // The sparkle prefix has to be declared here, because entries with notes use it in an element
    // name.
    static QByteArray feed(const QByteArray& items)
    {
        return "<?xml version=\"1.0\"?><rss version=\"2.0\" "
               "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel><title>Marrowick</"
               "title>" +
               items + "</channel></rss>";
    }

    // Runs a check the user asked for and returns what they are told.
    std::optional<UpdateCheckOutcome> userCheck(UpdaterService& updater)
    {
        std::optional<UpdateCheckOutcome> told;
        QObject::connect(&updater, &UpdaterService::userCheckFinished, &updater,
                         [&told](const UpdateCheckOutcome& o) { told = o; });
        // The connection is made before the check starts, so the answer can't be missed.
        updater.checkForUpdates();
        // On a timeout the result stays empty, which the caller has to test before reading it.
        // EXPECT is used because ASSERT works only in functions that return void.
        EXPECT_TRUE(QTest::qWaitFor([&] { return told.has_value(); }, 5000));
        return told;
    }

    // Waits for the end of a check whatever its outcome, and unlike userCheck does not look at
    // what the user is told.
    void check(UpdaterService& updater)
    {
        QSignalSpy finished(&updater, &UpdaterService::checkFinished);
        updater.checkForUpdates();
        ASSERT_TRUE(finished.wait(5000));
    }

    Ed25519::KeyPair keys;
    Ed25519::KeyPair otherKeys;
    FeedServer server;
    Settings settings;
    QtHttpClient http;
    RecordingDesktop desktop;
    QList<std::pair<QString, QVariantMap>> events;
};

TEST_F(UpdaterServiceTest, UnusableConfigurationsLeaveTheUpdaterInert)
{
    const QString key = QString::fromLatin1(keys.publicKey.toBase64());
    // Each row spoils one part of a configuration that is otherwise usable. The last one shows
    // that an address on this machine does not excuse a scheme other than http or https.
    const QList<UpdaterConfig> unusable{
        {"", key, "1.4"},
        {"  \n", key, "1.4"},
        {server.url(), "", "1.4"},
        {server.url(), "REPLACE_WITH_RELEASE_KEY", "1.4"},
        {server.url(), "bm90IGEga2V5", "1.4"}, // not 32 bytes
        {"http://updates.example.org/appcast.xml", key, "1.4"}, // plain http off this machine
        {"ftp://127.0.0.1/appcast.xml", key, "1.4"},
    };
    for (const UpdaterConfig& c : unusable) {
        SCOPED_TRACE(c.feedUrl.toStdString() + " | " + c.publicKey.toStdString());
        EXPECT_FALSE(UpdaterService::hasValidUpdaterConfig(c));
        auto updater = make(c);
        EXPECT_FALSE(updater->isConfigured());
        EXPECT_FALSE(updater->canCheckForUpdates());
        updater->checkForUpdates();
    }
    EXPECT_EQ(server.requests(), 0);
    // White space around the key is tolerated.
    EXPECT_TRUE(
        UpdaterService::hasValidUpdaterConfig({"https://updates.example.org/appcast.xml", " " + key + "\n", "1.4"}));
    // The test server's own address is accepted, as it is on this machine.
    EXPECT_TRUE(UpdaterService::hasValidUpdaterConfig(config()));
}

TEST_F(UpdaterServiceTest, TheInertDefaultIsOneObject)
{
    UpdaterService& a = UpdaterService::inertDefault();
    // Comparing addresses shows that repeated calls return the same object and not equal copies.
    EXPECT_EQ(&a, &UpdaterService::inertDefault());
    EXPECT_FALSE(a.canCheckForUpdates());
    a.checkForUpdates();
    a.trackPostInstallIfNeeded();
    EXPECT_FALSE(a.installUpdate());
}

TEST_F(UpdaterServiceTest, OffersTheNewestVerifiedReleaseAndOpensItsPage)
{
    // Of the four entries one remains. 1.7 fails against the configured key, 1.6 carries a
    // signature made for 1.9, and 1.3 is older than the running 1.4, which leaves 1.5 although two
    // entries show higher numbers.
    server.body = feed(item("1.5", "", keys) + item("1.7", "", otherKeys) // signed by someone else
                       + item("1.6", "", keys, "1.9") // signature of another entry
                       + item("1.3", "", keys));
    auto updater = make(config());
    EXPECT_TRUE(updater->canCheckForUpdates());
    check(*updater);
    ASSERT_TRUE(updater->availableUpdate());
    EXPECT_EQ(updater->availableUpdate()->version, "1.5");
    // Refused entries are dropped without a word to the user as long as the check itself worked.
    EXPECT_FALSE(updater->statusMessage());
    EXPECT_TRUE(updater->canCheckForUpdates());

    EXPECT_TRUE(updater->installUpdate());
    // Installing means opening the link of the verified entry in the browser.
    EXPECT_EQ(desktop.openedUrls(), QList<QUrl>{QUrl("https://example.org/marrowick/1.5")});
}

TEST_F(UpdaterServiceTest, BetaReleasesAreOfferedOnlyWithTheBetaSetting)
{
    server.body = feed(item("1.5", "", keys) + item("1.6", "beta", keys));
    auto updater = make(config());
    EXPECT_TRUE(updater->allowedChannels().isEmpty());
    check(*updater);
    EXPECT_EQ(updater->availableUpdate()->version, "1.5");

    // The setting changes while the updater exists, so it has to be read at each check and not
    // just once at construction.
    settings.set(UpdaterService::kBetaEnabledKey, true);
    EXPECT_EQ(updater->allowedChannels(), QSet<QString>{"beta"});
    check(*updater);
    EXPECT_EQ(updater->availableUpdate()->version, "1.6");
}

TEST_F(UpdaterServiceTest, NothingNewerOrAnUnreadableFeedOffersNothingSilently)
{
    // The first feed offers the version already running, and the second breaks off in the middle
    // of an element.
    for (const QByteArray& body : {feed(item("1.4", "", keys)), QByteArray("<rss><channel><item>")}) {
        server.body = body;
        auto updater = make(config());
        check(*updater);
        EXPECT_FALSE(updater->availableUpdate());
        // An unreadable feed sets no status sentence here, although a user who asked is told of a
        // failure, as the outcome table below shows.
        EXPECT_FALSE(updater->statusMessage());
        EXPECT_FALSE(updater->installUpdate());
    }
    EXPECT_TRUE(desktop.openedUrls().isEmpty());
}

TEST_F(UpdaterServiceTest, ATransportFailureSetsTheStatusSentenceUntilTheNextFailure)
{
    auto updater = make(config());
    server.status = 503;
    check(*updater);
    ASSERT_TRUE(updater->statusMessage());
    EXPECT_TRUE(updater->statusMessage()->startsWith("Update check failed: "));
    const QString first = *updater->statusMessage();

    server.status = 200;
    server.body = feed(item("1.5", "", keys));
    check(*updater);
    // A later success finds the update but leaves the old sentence in place.
    EXPECT_EQ(updater->statusMessage(), first);
    EXPECT_TRUE(updater->availableUpdate());
}

TEST_F(UpdaterServiceTest, AUserCheckIsAnsweredWithItsOutcome)
{
    const QByteArray sameHostNotes = "https://example.org/marrowick/1.5/notes";
    // One feed and the answer expected for it. Version and notes stay empty where no update is
    // offered.
    struct Row {
        const char* name;
        QByteArray body;
        int status;
        UpdateCheckOutcome::Kind kind;
        QString version;
        QUrl notes;
    };
    const Row rows[] = {
        {"newer release with notes", feed(item("1.5", "", keys, {}, sameHostNotes)), 200,
         UpdateCheckOutcome::Kind::available, "1.5", QUrl(QString::fromLatin1(sameHostNotes))},
        // Unsigned notes elsewhere are not opened: the verified page stands in.
        {"notes on another host", feed(item("1.5", "", keys, {}, "https://elsewhere.example/notes")), 200,
         UpdateCheckOutcome::Kind::available, "1.5", QUrl("https://example.org/marrowick/1.5")},
        {"nothing newer", feed(item("1.4", "", keys)), 200, UpdateCheckOutcome::Kind::upToDate, {}, {}},
        {"server error", {}, 503, UpdateCheckOutcome::Kind::failed, {}, {}},
        {"unreadable feed", "<rss><channel><item>", 200, UpdateCheckOutcome::Kind::failed, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server.body = row.body;
        server.status = row.status;
        // A new updater per row keeps an update or a status from one row out of the next.
        auto updater = make(config());
        const auto told = userCheck(*updater);
        ASSERT_TRUE(told);
        EXPECT_EQ(told->kind, row.kind);
        EXPECT_EQ(told->currentVersion, "1.4");
        // Without an update this yields an empty string, which matches the empty version in the
        // row.
        EXPECT_EQ(told->update ? told->update->version : QString(), row.version);
        EXPECT_EQ(told->releaseNotes, row.notes);
        if (row.kind == UpdateCheckOutcome::Kind::failed)
            EXPECT_TRUE(told->failure.startsWith("Update check failed: ")) << told->failure.toStdString();
        else
            EXPECT_TRUE(told->failure.isEmpty());
    }
}

TEST_F(UpdaterServiceTest, ScheduledChecksStaySilent)
{
    server.body = feed(item("1.5", "", keys));
    auto updater = make(config());
    int told = 0;
    QObject::connect(updater.get(), &UpdaterService::userCheckFinished, [&told] { ++told; });
    QSignalSpy finished(updater.get(), &UpdaterService::checkFinished);
    updater->checkInBackground();
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_TRUE(updater->availableUpdate());
    // The update was found, yet the signal meant for a user's question was not sent.
    EXPECT_EQ(told, 0);

    // Asked while a scheduled check runs: that check's outcome answers.
    updater->checkInBackground();
    // The user's request joins the check already running instead of starting another.
    updater->checkForUpdates();
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(told, 1);
    // Three calls were made but two requests reached the server, one for the first check and one
    // for the shared check.
    EXPECT_EQ(server.requests(), 2);
}

TEST_F(UpdaterServiceTest, TheDialogOffersTheVerifiedDownloadAndItsNotes)
{
    server.body = feed(item("1.5", "", keys, {}, "https://example.org/marrowick/1.5/notes"));
    auto updater = make(config());
    WidgetUpdatePresenter presenter(*updater, desktop);
    // The test connects the updater to the presenter itself; the presenter shows what it is
    // handed.
    QObject::connect(updater.get(), &UpdaterService::userCheckFinished,
                     [&presenter](const UpdateCheckOutcome& o) { presenter.showUpdateOutcome(o, nullptr); });
    updater->checkForUpdates();
    ASSERT_TRUE(QTest::qWaitFor([&] { return presenter.dialog() != nullptr; }, 5000));
    UpdateCheckDialog* dialog = presenter.dialog();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    const UiDriver ui(dialog);
    EXPECT_EQ(ui.require<QLabel>("updateDialog_title")->text(), "A new version of Marrowick is available!");
    EXPECT_EQ(ui.require<QLabel>("updateDialog_message")->text(),
              "Marrowick 1.5 is available \u2014 you have 1.4. Would you like to download it now?");
    EXPECT_EQ(ui.require<QLabel>("updateDialog_title")->font().pixelSize(), 15);
    EXPECT_TRUE(heardInWords(dialog));

    ui.click("updateDialog_releaseNotes");
    // Reading the notes leaves the dialog open, so the download can still be chosen afterwards.
    EXPECT_EQ(desktop.openedUrls(), QList<QUrl>{QUrl("https://example.org/marrowick/1.5/notes")});
    EXPECT_TRUE(dialog->isVisible());
    ui.click("updateDialog_download");
    EXPECT_EQ(desktop.openedUrls().last(), QUrl("https://example.org/marrowick/1.5"));
    // The dialog goes away through the event loop, so the test waits for the presenter to let go
    // of it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return presenter.dialog() == nullptr; }, 5000));
}

TEST_F(UpdaterServiceTest, TheDialogSaysUpToDateOrWhyTheCheckFailed)
{
    RecordingDesktop quiet;
    // The outcomes are made by hand, so the presenter needs an updater but no working one.
    WidgetUpdatePresenter presenter(UpdaterService::inertDefault(), quiet);
    UpdateCheckOutcome upToDate;
    upToDate.kind = UpdateCheckOutcome::Kind::upToDate;
    upToDate.currentVersion = "1.4";
    UpdateCheckOutcome failed;
    failed.kind = UpdateCheckOutcome::Kind::failed;
    // The markup must reach the label as typed. The plain text format checked below keeps it from
    // being rendered as bold.
    failed.failure = "Update check failed: <b>offline</b>";
    const std::pair<UpdateCheckOutcome, QStringList> rows[] = {
        {upToDate, {"You're up to date!", "Marrowick 1.4 is currently the newest version available."}},
        {failed, {"Couldn't check for updates", "Update check failed: <b>offline</b>"}},
    };
    for (const auto& [outcome, texts] : rows) {
        presenter.showUpdateOutcome(outcome, nullptr);
        UpdateCheckDialog* dialog = presenter.dialog();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        const UiDriver ui(dialog);
        EXPECT_EQ(ui.require<QLabel>("updateDialog_title")->text(), texts[0]);
        EXPECT_EQ(ui.require<QLabel>("updateDialog_message")->text(), texts[1]);
        EXPECT_EQ(ui.require<QLabel>("updateDialog_message")->textFormat(), Qt::PlainText);
        // With no update to offer there is nothing to download, so the button is absent and not
        // merely disabled.
        EXPECT_FALSE(ui.find("updateDialog_download"));
        ui.click("updateDialog_ok");
        // The old dialog must be gone before the next row, or the presenter could still return it
        // there.
        EXPECT_TRUE(QTest::qWaitFor([&] { return presenter.dialog() == nullptr; }, 5000));
    }
    EXPECT_TRUE(quiet.openedUrls().isEmpty());
}

TEST_F(UpdaterServiceTest, PostInstallReportRunsOncePerVersionChange)
{
    struct Step {
        QString running;
        QStringList expectedEvents;
    };
    // First start stores; an upgrade, a downgrade and a change of form all
    // report; an unchanged version reports nothing.
    const QList<Step> steps{{"1.4", {}},
                            {"1.5", {"update_installed", "app_updated"}},
                            {"1.5", {}},
                            {"1.4", {"update_installed", "app_updated"}},
                            {"1.4.0", {"update_installed", "app_updated"}}};
    QString previous;
    for (const Step& step : steps) {
        events.clear();
        // A new updater stands for a new start of the app. The settings shared by all steps are
        // what carries the last version from one start to the next.
        make(config(step.running))->trackPostInstallIfNeeded();
        QStringList names;
        for (const auto& e : events)
            names << e.first;
        // The names are compared as a list, so their order counts too; the lines below rely on it
        // when they index the events.
        EXPECT_EQ(names, step.expectedEvents) << step.running.toStdString();
        if (!step.expectedEvents.isEmpty()) {
            // For the second step this is from 1.4 to 1.5. In the last step 1.4 and 1.4.0 count as
            // different, so the versions are compared as text.
            EXPECT_EQ(events[0].second, (QVariantMap{{"from_version", previous}, {"to_version", step.running}}));
            EXPECT_EQ(events[1].second,
                      (QVariantMap{
                          {"prior_version", previous}, {"new_version", step.running}, {"install_channel", "direct"}}));
        }
        EXPECT_EQ(settings.stringValue(UpdaterService::kLastKnownVersionKey), step.running);
        previous = step.running;
    }

    events.clear();
    settings.remove(UpdaterService::kLastKnownVersionKey);
    // With no version of its own, the updater neither reports a change nor stores an empty one.
    make(config(""))->trackPostInstallIfNeeded();
    EXPECT_TRUE(events.isEmpty());
    EXPECT_FALSE(settings.contains(UpdaterService::kLastKnownVersionKey));
}

} // namespace
} // namespace mk::test
