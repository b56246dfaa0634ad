/*
 * Shows the account and its sharing settings, and runs sign-in, sign-out and account deletion. The
 * rows are built once; updateShape() then shows, hides and labels them from the current session
 * and the busy flags, so it is called after a change to either. Work that waits for a service runs
 * as coroutines in AccountSteps, which hold the tab through a QPointer and check it after each
 * wait before touching it. Showing the tab starts a load stamped with m_appearance, and hiding it
 * raises that number, which makes a running load stop. The deletion sheet can outlive the tab, so
 * its step tracks it separately.
 */
#include "ui/settings/AccountSettingsTab.h"

#include "diagnostics/DiagnosticLog.h"
#include "models/SettingsKeys.h"
#include "platform/Desktop.h"
#include "platform/NotificationCenter.h"
#include "platform/Settings.h"
#include "session/AuthService.h"
#include "session/CorvaneAccountSession.h"
#include "sharing/ProfileService.h"
#include "store/NotificationService.h"
#include "ui/components/AfterShow.h"
#include "ui/components/AlertPresenter.h"
#include "ui/components/BusySpinner.h"
#include "ui/components/DelayScheduler.h"
#include "ui/components/FormSection.h"
#include "ui/components/FormToggle.h"
#include "ui/components/IconProvider.h"
#include "ui/components/Identifier.h"
#include "ui/components/PaletteSymbol.h"
#include "ui/components/SheetPresenter.h"
#include "ui/components/SystemColors.h"
#include "ui/settings/MacDeleteAccountSheet.h"
#include "ui/settings/SettingsLook.h"
#include "ui/settings/SettingsStore.h"
#include "ui/signin/CorvaneProviderButtons.h"
#include "ui/theme/HexColor.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace mk {

namespace keys = settingsKeys;

namespace {

// The layout is installed on the row, which then owns it.
QHBoxLayout* rowLayout(QWidget* row, int spacing = 6)
{
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// Turns `button` into a flat row of red text, after `lead` where there is
// one: destructive actions read red whatever the section paints its texts.
QLabel* destructiveRow(QPushButton* button, const QString& text, QWidget* lead = nullptr)
{
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // Its words are a label inside it: heard by them.
    button->setAccessibleName(text);
    auto* layout = rowLayout(button);
    if (lead)
        layout->addWidget(lead);
    // Returned so that a caller can change the words later, as updateShape() does for sign-out.
    QLabel* label = settingsLook::text(text, settingsLook::kBody, QFont::Normal, button);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(systemColors::red().name()));
    // Lets a press on the words reach the button beneath them.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(label);
    layout->addStretch();
    // A push button takes its size from its own text and icon, not from a layout inside it, so the
    // height is set by hand.
    button->setMinimumHeight(22);
    return label;
}

} // namespace

// The tab's asynchronous work. Each step holds the tab weakly and the
// services by value, and touches the tab only while it still exists.
struct AccountSteps {
    using Tab = QPointer<AccountSettingsTab>;

    // True while the tab is still on the screen it was loaded for.
    static bool current(const Tab& tab, quint64 appearance) { return tab && tab->m_appearance == appearance; }

    // Fetches the friend code, then the setting for new friends, and checks after each wait that
    // the tab still has the appearance it started with. If a load starts at 4 and the tab is
    // hidden, the count becomes 5; showing it again starts a load with 5, and the first one ends
    // without writing anything or emitting settled. The parameters are taken by value because the
    // coroutine runs on after its caller has returned.
    static QCoro::Task<> load(Tab tab, SettingsServices s, quint64 appearance)
    {
        QCoro::Task<std::optional<QString>> reading = s.profile->getFriendCode();
        std::optional<QString> code = co_await std::move(reading);
        if (!current(tab, appearance))
            co_return;
        // No code and an empty code are treated alike: the profile service is asked to generate
        // one.
        if (!code || code->isEmpty()) {
            QCoro::Task<QString> generating = s.profile->generateFriendCode();
            const QString generated = co_await std::move(generating);
            code = generated;
            if (!current(tab, appearance))
                co_return;
        }
        tab->setFriendCode(*code);
        QCoro::Task<bool> allowing = s.profile->getAllowNewFriends();
        const bool allow = co_await std::move(allowing);
        if (!current(tab, appearance))
            co_return;
        // Goes through the same setter as a click, so a value that differs from the one held is
        // also passed on to be saved.
        tab->setAllowNewFriends(allow);
        emit tab->settled();
    }

    // The result isn't read, because updateShape() asks the session itself whether somebody is
    // signed in. Only the tab's existence is checked, not its appearance: the busy flag has to be
    // cleared even if the tab was hidden in the meantime.
    static QCoro::Task<> signIn(Tab tab, CorvaneAccountSession* session, OAuthProviderHint provider)
    {
        QCoro::Task<bool> signingIn = session->signInWithBrowser(provider);
        co_await std::move(signingIn);
        if (!tab)
            co_return;
        tab->m_isSigningIn = false;
        tab->updateShape();
        emit tab->settled();
    }

    static QCoro::Task<> signOut(Tab tab, SettingsServices s)
    {
        s.log->add(DiagnosticLog::Level::Info, QStringLiteral("auth"), QStringLiteral("settings signOut begin"));
        QCoro::Task<> signingOut = s.account->signOut();
        co_await std::move(signingOut);
        // Logged before the tab is checked, so the end is recorded even when signing out has
        // removed the tab.
        s.log->add(DiagnosticLog::Level::Info, QStringLiteral("auth"), QStringLiteral("settings signOut end"));
        if (!tab)
            co_return;
        tab->m_isSigningOut = false;
        tab->updateShape();
        emit tab->settled();
    }

    // Takes no tab because nothing on screen waits for the save. The caller makes sure that the
    // profile service exists.
    static QCoro::Task<> allowNewFriends(ProfileService* profile, bool allow)
    {
        QCoro::Task<> saving = profile->setAllowNewFriends(allow);
        co_await std::move(saving);
    }

    // Runs in a fixed order: stop the listeners, ask the server, and only after its success reset
    // the local settings, close the sheet and schedule the quit. A failed deletion leaves the
    // local settings as they were and makes the sheet usable again. Both the tab and the sheet may
    // vanish during the wait, so each is tested before use.
    static QCoro::Task<> deleteAccount(Tab tab, SettingsServices s)
    {
        // The sheet belongs to the window, not to the tab: the sign-out
        // inside the deletion replaces the screens behind it, this tab with
        // them, and the sheet must still close when the deletion is done.
        QPointer<MacDeleteAccountSheet> sheet = tab ? tab->m_sheet : nullptr;
        // The server's clean-up ends this account's friendships and shared
        // Inboxes while the call runs; listeners still on them would be
        // refused ("permission-denied"). They stop first and come back only
        // if the account stays.
        const bool wasListening = s.store && s.store->hasLoadedInitialData();
        if (s.store)
            s.store->stopListening();
        QCoro::Task<bool> deleting = s.auth->deleteAccount();
        const bool deleted = co_await std::move(deleting);
        if (!deleted) {
            // Listening resumes only if the initial data had been loaded before and the user is
            // still signed in; a store that had not got that far is not started here.
            if (wasListening && s.store && s.auth->authState().isSignedIn())
                s.store->startListening();
            if (tab) {
                // Without this reset performAccountDeletion() would ignore another attempt.
                tab->m_isDeletingAccount = false;
                emit tab->settled();
            }
            if (sheet)
                sheet->setDeleting(false);
            co_return;
        }
        // Nothing of the deleted account may stay behind on this device.
        if (s.store)
            s.store->stopListening();
        s.settings->set(keys::notificationsEnabled, false);
        s.notifications->center().removeAllPending();
        // Theme and appearance are written back as their fallback values, whereas the keys below
        // are removed altogether.
        s.settings->set(keys::appTheme, keys::appTheme.fallback);
        s.settings->set(keys::appearanceMode, keys::appearanceMode.fallback);
        s.settings->remove(keys::hasSeenExplainer);
        s.settings->remove(keys::appIconTheme);
        s.settings->remove(keys::appIconLight);
        // The callback is optional and is tested before it is called.
        if (s.appIcon.restoreBundled)
            s.appIcon.restoreBundled();
        s.settings->remove(keys::hasSeenOnboarding);
        // Closing emits finished, which, if the tab still exists, runs sheetDismissed() and clears
        // the tab's deletion state.
        if (sheet)
            sheet->done(QDialog::Accepted);
        if (tab)
            emit tab->settled();
        // Outside the test above, so the app quits even if the tab has gone.
        scheduleQuit(s);
    }

    // Outside the coroutine: no lambda there captures its parameters.
    static void scheduleQuit(const SettingsServices& s)
    {
        // The account session is passed as the context where copyFriendCode() passes the tab: by
        // now the sign-out within the deletion may have destroyed the tab.
        s.scheduler->after(AccountSettingsTab::kQuitDelayMs, s.account, s.quit);
    }
};

// Builds the rows for both the signed-in and the signed-out state; the calls at the end then bring
// them into their first state.
AccountSettingsTab::AccountSettingsTab(SettingsServices services, QWidget* parent)
    : QWidget(parent), m_services(resolved(std::move(services)))
{
    const settingsLook::TabFrame frame = settingsLook::tabFrame(this);
    QWidget* page = frame.page;
    auto* stack = new QVBoxLayout(page);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(16);

    m_account = new FormSection(QStringLiteral("Account"), page);
    m_emailRow = new QWidget(m_account);
    auto* emailLayout = rowLayout(m_emailRow);
    emailLayout->addWidget(
        settingsLook::text(QStringLiteral("Account"), settingsLook::kBody, QFont::Normal, m_emailRow));
    emailLayout->addStretch();
    m_email = settingsLook::secondary(QString(), settingsLook::kBody, m_emailRow);
    m_email->setWordWrap(false);
    emailLayout->addWidget(m_email);
    // From here on the member means the row that addRow returned, not the widget put into it, so
    // updateShape() hides the row as a whole. The other row members hold addRow's result too.
    m_emailRow = m_account->addRow(m_emailRow);

    m_signOut = new QPushButton(m_account);
    m_signOut->setObjectName(QStringLiteral("settings_button_signOut"));
    m_signOutSpinner = new BusySpinner(systemColors::red(), 12, m_signOut);
    m_signOutText = destructiveRow(m_signOut, QStringLiteral("Sign out"), m_signOutSpinner);
    connect(m_signOut, &QPushButton::clicked, this, &AccountSettingsTab::signOut);
    m_signOutRow = m_account->addRow(m_signOut);

    m_providers = new CorvaneProviderButtons(CorvaneProviderButtonStyle::dark(colorFromHex(kAccent)), m_account);
    connect(m_providers, &CorvaneProviderButtons::tapped, this, &AccountSettingsTab::signInWithBrowser);
    connect(m_providers, &CorvaneProviderButtons::cancelPending, this,
            [this] { m_services.account->manager().cancelSignIn(); });
    m_providersRow = m_account->addRow(m_providers);

    // Both links open the same account page. Their rows are kept in a list so that they appear and
    // disappear together with the session.
    m_linkRows.append(m_account->addRow(managementLink(QStringLiteral("Manage devices"), m_account)));
    m_linkRows.append(m_account->addRow(managementLink(QStringLiteral("Export my data"), m_account)));

    m_delete = identified(new QPushButton(m_account), QStringLiteral("settings_button_deleteAccount"));
    destructiveRow(m_delete, QStringLiteral("Delete account"));
    connect(m_delete, &QPushButton::clicked, this, &AccountSettingsTab::showDeleteAccount);
    m_deleteRow = m_account->addRow(m_delete);
    stack->addWidget(m_account);

    m_sharing = new FormSection(QStringLiteral("Sharing"), page);
    auto* codeRow = new QWidget(m_sharing);
    auto* codeLayout = rowLayout(codeRow);
    codeLayout->addWidget(
        settingsLook::text(QStringLiteral("Friend Code"), settingsLook::kBody, QFont::Normal, codeRow));
    codeLayout->addStretch();
    m_codeSpinner = new BusySpinner(palette().color(QPalette::PlaceholderText), 12, codeRow);
    codeLayout->addWidget(m_codeSpinner);
    m_code = settingsLook::secondary(QString(), 13, codeRow);
    m_code->setWordWrap(false);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(13);
    m_code->setFont(mono);
    m_code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    codeLayout->addWidget(m_code);
    m_copy = identified(new QToolButton(codeRow), QStringLiteral("settings_button_copyFriendCode"),
                        QStringLiteral("Copy Friend Code"));
    m_copy->setAutoRaise(true);
    m_copy->setCursor(Qt::PointingHandCursor);
    m_copy->setIconSize(QSize(14, 14));
    connect(m_copy, &QToolButton::clicked, this, &AccountSettingsTab::copyFriendCode);
    codeLayout->addWidget(m_copy);
    m_sharing->addRow(codeRow);
    m_allowToggle = identified(new FormToggle(QStringLiteral("Allow New Friends"), m_sharing),
                               QStringLiteral("settings_toggle_allowNewFriends"));
    m_allowToggle->setChecked(true);
    // Connected to clicked, not toggled: the slot calls setChecked itself, and clicked comes from
    // the user's presses, not from such calls.
    connect(m_allowToggle, &QCheckBox::clicked, this, &AccountSettingsTab::setAllowNewFriends);
    m_sharing->addRow(m_allowToggle);
    m_sharing->addRow(settingsLook::secondary(
        QStringLiteral("Share your friend code so others can add you. Turn off \u201CAllow New Friends\u201D to stop "
                       "receiving new friend requests."),
        settingsLook::kFootnote, m_sharing));
    stack->addWidget(m_sharing);
    stack->addStretch();
    frame.finish();

    CorvaneAccountSession* account = m_services.account;
    // Both signals may arrive for one sign-in. That does no harm, since updateShape() reads the
    // state afresh and gives the same result when repeated.
    connect(account, &CorvaneAccountSession::corvaneAccountUIDChanged, this, &AccountSettingsTab::updateShape);
    connect(account, &CorvaneAccountSession::firebaseMirrorStateChanged, this, &AccountSettingsTab::updateShape);
    connect(m_services.auth, &AuthService::errorMessageChanged, this, &AccountSettingsTab::showErrorIfAny);
    // An empty code puts the row into its waiting state, with the spinner in place of code and
    // copy button, until a load delivers one.
    setFriendCode({});
    setCodeCopied(false);
    updateShape();
}

QWidget* AccountSettingsTab::managementLink(const QString& title, QWidget* parent)
{
    auto* link = new QPushButton(parent);
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setAccessibleName(title);
    auto* layout = rowLayout(link);
    QLabel* text = settingsLook::text(title, settingsLook::kBody, QFont::Normal, link);
    // The label and the arrow let presses through, so the whole row acts as the button.
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(text);
    layout->addStretch();
    auto* arrow = new QLabel(link);
    showPaletteSymbol(arrow, QStringLiteral("arrow.up.right.square"), QPalette::PlaceholderText, 11);
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(arrow);
    link->setMinimumHeight(22);
    connect(link, &QPushButton::clicked, this, [this] {
        QUrl url = m_services.website;
        // Replaces just the path; the rest of the website's address stays. With no website set,
        // the result has no scheme and the check below keeps it from being opened.
        url.setPath(QStringLiteral("/account"));
        if (url.isValid() && !url.scheme().isEmpty())
            m_services.desktop->openUrl(url);
    });
    return link;
}

bool AccountSettingsTab::isSignedIn() const
{
    return m_services.account->currentSession().has_value();
}

// Derives the visible rows from the session and the two busy flags without keeping a state of its
// own, so it can be called at any time and repeatedly.
void AccountSettingsTab::updateShape()
{
    const std::optional<CorvaneSessionInfo> session = m_services.account->currentSession();
    const bool signedIn = session.has_value();
    // The session is read only after the test for being signed in; an account without an email
    // address gets no email row.
    m_emailRow->setVisible(signedIn && !session->email.isEmpty());
    if (signedIn)
        m_email->setText(session->email);
    m_signOutRow->setVisible(signedIn);
    m_signOut->setEnabled(!m_isSigningOut);
    m_signOutSpinner->setVisible(m_isSigningOut);
    m_signOutText->setText(m_isSigningOut ? QStringLiteral("Signing out\u2026") : QStringLiteral("Sign out"));
    // The button has no text of its own, so its accessible name must follow the label, including
    // while signing out.
    m_signOut->setAccessibleName(m_signOutText->text());
    m_providersRow->setVisible(!signedIn);
    m_providers->setBusy(m_isSigningIn, true);
    for (QWidget* row : std::as_const(m_linkRows))
        row->setVisible(signedIn);
    m_deleteRow->setVisible(signedIn);
    m_sharing->setVisible(signedIn);
}

void AccountSettingsTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Brings the rows up to date at once, while the logging and loading in appeared() wait.
    updateShape();
    // What reaches analytics and the sharing service waits until the tab
    // is on screen.
    runAfterShow(this, [this] { appeared(); });
}

void AccountSettingsTab::appeared()
{
    const bool signedIn = isSignedIn();
    m_services.log->add(DiagnosticLog::Level::Info, QStringLiteral("settings"),
                        QStringLiteral("account tab viewed signedIn=") +
                            (signedIn ? QStringLiteral("true") : QStringLiteral("false")));
    m_services.track(QStringLiteral("settings_viewed"), {{QStringLiteral("tab"), QStringLiteral("account")}});
    // Catches an error that arrived while the tab was hidden, when showErrorIfAny() returned
    // without showing it.
    showErrorIfAny();
    if (!signedIn || !m_services.profile) {
        // Nothing will be loaded, so whoever waits for settled is told immediately.
        emit settled();
        return;
    }
    // The returned task isn't kept; the coroutine carries on by itself and stops at its next check
    // if m_appearance has moved on.
    AccountSteps::load(QPointer<AccountSettingsTab>(this), m_services, m_appearance);
}

AccountSettingsTab::~AccountSettingsTab()
{
    // An open sheet goes with the tab, except during a deletion: then deleteAccount() still needs
    // it and closes it or makes it usable again.
    if (m_sheet && !m_isDeletingAccount)
        delete m_sheet.data();
}

void AccountSettingsTab::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Outdates a load still waiting, so its late answer cannot overwrite what a later appearance
    // has loaded.
    ++m_appearance;
}

void AccountSettingsTab::signInWithBrowser(OAuthProviderHint provider)
{
    // Set before updateShape(), which passes it to the provider buttons; the signIn step clears it
    // when the attempt has ended, whatever its result.
    m_isSigningIn = true;
    updateShape();
    AccountSteps::signIn(QPointer<AccountSettingsTab>(this), m_services.account, provider);
}

void AccountSettingsTab::signOut()
{
    // A second press during the wait must not start another sign-out.
    if (m_isSigningOut)
        return;
    m_isSigningOut = true;
    updateShape();
    // Ends a browser sign-in still running.
    m_services.account->manager().cancelSignIn();
    // The listeners stop before the sign-out starts, so that none is left running for an account
    // on its way out.
    if (m_services.store)
        m_services.store->stopListening();
    AccountSteps::signOut(QPointer<AccountSettingsTab>(this), m_services);
}

// An empty code means that none is known yet: the spinner shows, and the code and the copy button
// are hidden. A non-empty one reverses all three.
void AccountSettingsTab::setFriendCode(const QString& code)
{
    m_friendCode = code;
    m_codeSpinner->setVisible(code.isEmpty());
    m_code->setVisible(!code.isEmpty());
    m_copy->setVisible(!code.isEmpty());
    m_code->setText(code);
}

// Changes icon and accessible name together, so that a screen reader learns of the copy as well.
void AccountSettingsTab::setCodeCopied(bool copied)
{
    m_codeCopied = copied;
    m_copy->setAccessibleName(copied ? QStringLiteral("Friend Code Copied") : QStringLiteral("Copy Friend Code"));
    m_copy->setIcon(QIcon(copied ? IconProvider::shared().pixmap(u"checkmark", systemColors::green(), 14, 2.0)
                                 : IconProvider::shared().pixmap(u"doc.on.doc", colorFromHex(kAccent), 14, 2.0)));
}

void AccountSettingsTab::copyFriendCode()
{
    m_services.desktop->setClipboardText(m_friendCode);
    setCodeCopied(true);
    // A later copy neither cancels nor postpones this reset.
    m_services.scheduler->after(kCopiedMs, this, [this] { setCodeCopied(false); });
}

void AccountSettingsTab::setAllowNewFriends(bool allow)
{
    // Runs before the comparison, so the toggle matches the value even when nothing has to be
    // saved.
    m_allowToggle->setChecked(allow);
    // An unchanged value ends here and causes no write to the profile service.
    if (allow == m_allowNewFriends)
        return;
    m_allowNewFriends = allow;
    if (m_services.profile)
        AccountSteps::allowNewFriends(m_services.profile, allow);
}

void AccountSettingsTab::showDeleteAccount()
{
    // Allows one sheet at a time; sheetDismissed() clears the pointer and so makes room for the
    // next.
    if (m_sheet)
        return;
    m_sheet = new MacDeleteAccountSheet(m_deleteConfirmationText, this);
    // In the settings' own colours, wherever they are shown: the main
    // window around the sidebar's settings keeps the system's palette, and
    // the sheet, once a window of its own, inherits from there. So every
    // colour is set on it, not only inherited from this tab.
    QPalette own;
    // Setting a colour marks its role as explicitly set in the palette, and a role so marked is
    // not replaced by an inherited one. That is why the loop copies role by role for the three
    // groups.
    const QPalette shown = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (int role = 0; role < QPalette::NColorRoles; ++role)
            own.setColor(group, QPalette::ColorRole(role), shown.color(group, QPalette::ColorRole(role)));
    m_sheet->setPalette(own);
    m_sheet->setAutoFillBackground(true);
    // The tab keeps a copy of the typed text, which sheetDismissed() empties so that the next
    // sheet starts blank.
    connect(m_sheet, &MacDeleteAccountSheet::confirmationTextChanged, this,
            [this](const QString& text) { m_deleteConfirmationText = text; });
    // The sheet itself is the receiver here and for the quit request, so both keep working after
    // the tab is gone. Starting the deletion and tidying up afterwards need the tab, which is
    // their receiver.
    connect(m_sheet, &MacDeleteAccountSheet::cancelRequested, m_sheet,
            [sheet = m_sheet] { sheet->done(QDialog::Rejected); });
    connect(m_sheet, &MacDeleteAccountSheet::deleteRequested, this, &AccountSettingsTab::performAccountDeletion);
    connect(m_sheet, &MacDeleteAccountSheet::quitRequested, m_sheet, [quit = m_services.quit] { quit(); });
    connect(m_sheet, &QDialog::finished, this, &AccountSettingsTab::sheetDismissed);
    m_services.sheets->presentSheet(m_sheet, window());
}

// Runs however the sheet was finished, by cancelling or after a successful deletion.
void AccountSettingsTab::sheetDismissed()
{
    m_deleteConfirmationText.clear();
    m_isDeletingAccount = false;
    // The closed sheet deletes itself; the next press opens a new one.
    m_sheet = nullptr;
}

void AccountSettingsTab::performAccountDeletion()
{
    if (m_isDeletingAccount)
        return;
    // Set before the step starts, since the flag also tells the destructor to leave the sheet
    // alone. It is cleared by a failed deletion or when the sheet closes.
    m_isDeletingAccount = true;
    if (m_sheet)
        m_sheet->setDeleting(true);
    AccountSteps::deleteAccount(QPointer<AccountSettingsTab>(this), m_services);
}

void AccountSettingsTab::showErrorIfAny()
{
    const std::optional<QString>& message = m_services.auth->errorMessage();
    // Returns when there is no message, a prompt is already open, or the tab isn't visible. In the
    // last case the message stays with the service, and appeared() tries again.
    if (!message || m_errorShown || !isVisible())
        return;
    m_errorShown = true;
    PromptRequest prompt;
    prompt.title = QStringLiteral("Error");
    prompt.message = *message;
    prompt.buttons = {{QStringLiteral("OK"), PromptButton::Role::cancel}};
    prompt.parent = window();
    // The prompt may be answered after the tab is gone, so the callback holds it weakly and clears
    // the service's message either way.
    QPointer<AccountSettingsTab> tab(this);
    AuthService* auth = m_services.auth;
    m_services.alerts->showPrompt(prompt, [tab, auth](int, const QString&) {
        if (tab)
            tab->m_errorShown = false;
        if (auth)
            auth->clearErrorMessage();
    });
}

} // namespace mk
