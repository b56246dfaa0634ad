/*
 * Keeps the notification switch and the digest rows in step with the stored settings. User input
 * writes settings and calls the notification service; Settings::changed then runs refresh(), which
 * fills the controls from the store with their signals blocked, so showing a value never writes it
 * back. Switching on takes a detour through a coroutine that settles the system permission first,
 * while m_requestInFlight keeps the switch disabled and turns away a second request. Switching off
 * needs no permission and is done at once.
 */
#include "ui/settings/MacNotificationsSection.h"

#include "models/SettingsKeys.h"
#include "platform/NotificationCenter.h"
#include "platform/Settings.h"
#include "store/NotificationService.h"
#include "ui/components/AfterShow.h"
#include "ui/components/AlertPresenter.h"
#include "ui/components/FormToggle.h"
#include "ui/components/Identifier.h"
#include "ui/components/TimeField.h"
#include "ui/settings/SettingsLook.h"
#include "ui/settings/SettingsStore.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace mk {

namespace keys = settingsKeys;

namespace {

const QVariantMap kPlatform{{QStringLiteral("platform"), QStringLiteral("mac")}};

} // namespace

// The enabling request: holds the section weakly, the services by value, so
// it ends cleanly when the window closed meanwhile.
struct NotificationsSteps {
    // A permission already denied ends the request without asking again. The section may be
    // destroyed during either wait, so it is tested before each use, while the scheduling goes on
    // without it.
    static QCoro::Task<> enable(QPointer<MacNotificationsSection> section, SettingsServices s)
    {
        NotificationService& notifications = *s.notifications;
        if (notifications.center().authorizationStatus() == NotificationAuthorization::Denied) {
            s.settings->set(keys::notificationsEnabled, false);
            if (section) {
                section->showDeniedAlert();
                section->setRequestInFlight(false);
            }
            co_return;
        }
        QCoro::Task<> asking = notifications.requestPermission();
        co_await std::move(asking);
        QCoro::Task<> checking = notifications.checkPermissionStatus();
        co_await std::move(checking);
        // Neither awaited task returns an answer. The stored setting, read once both have ended,
        // decides between granted and refused, so it must not be read earlier.
        const bool enabled = s.settings->get(keys::notificationsEnabled);
        if (enabled) {
            // Task reminders need the store's tasks and are skipped without a store; the digests
            // are scheduled either way.
            if (s.store)
                notifications.rescheduleAll(s.store->allTasksIncludingShared());
            notifications.scheduleDailyDigests();
            s.track(QStringLiteral("notifications_enabled"), kPlatform);
        } else {
            notifications.center().removeAllPending();
            if (section)
                section->showDeniedAlert();
        }
        if (section)
            section->setRequestInFlight(false);
    }

    static QCoro::Task<> check(NotificationService* notifications)
    {
        QCoro::Task<> checking = notifications->checkPermissionStatus();
        co_await std::move(checking);
    }
};

MacNotificationsSection::MacNotificationsSection(SettingsServices services, QWidget* parent)
    : QWidget(parent), m_services(resolved(std::move(services)))
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    stack->addWidget(
        settingsLook::text(QStringLiteral("Notifications"), settingsLook::kSubheadline, QFont::DemiBold, this));

    m_toggle = new FormToggle(QStringLiteral("Notifications"), this);
    identified(m_toggle, QStringLiteral("settings_toggle_notifications"));
    // Listens to clicked, which setChecked() does not emit, so neither refresh() nor the reset
    // below can start a request.
    connect(m_toggle, &QCheckBox::clicked, this, [this](bool on) {
        if (on) {
            // Stays off until the permission is known.
            const QSignalBlocker block(m_toggle);
            m_toggle->setChecked(false);
            enableNotifications();
        } else {
            disableNotifications();
        }
    });
    stack->addWidget(m_toggle);
    stack->addWidget(settingsLook::caption(
        QStringLiteral("Get reminders for tasks with a due time, plus the daily summaries you choose below."), this));

    // One parent for all digest rows lets refresh() hide them, caption included, with a single
    // call. It must exist before digestRow() runs, which uses it as the parent.
    m_digestRows = new QWidget(this);
    auto* rows = new QVBoxLayout(m_digestRows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);
    rows->addWidget(digestRow(1, QStringLiteral("Morning")));
    rows->addWidget(digestRow(2, QStringLiteral("Midday")));
    rows->addWidget(digestRow(3, QStringLiteral("Evening")));
    rows->addWidget(settingsLook::caption(
        QStringLiteral("Daily reminders notify you about tasks due today at the times you choose."), m_digestRows));
    stack->addWidget(m_digestRows);

    connect(m_services.settings, &Settings::changed, this, [this](const QString& key) {
        if (key == keys::notificationsEnabled || keys::isDigestKey(key))
            refresh();
    });
    // Comes after the digest rows are built, because refresh() dereferences the toggle and time
    // field of every slot.
    refresh();
}

// Slots count from 1 and the array from 0, so slot 3 fills m_digests[2]; at() throws for a slot
// outside the array. The label also ends the identifiers: "Morning" gives
// settings_toggle_digestMorning.
QWidget* MacNotificationsSection::digestRow(int slot, const QString& label)
{
    auto* row = new QWidget(m_digestRows);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    Digest& digest = m_digests.at(slot - 1);
    digest.toggle = new FormToggle(label, row);
    identified(digest.toggle, QStringLiteral("settings_toggle_digest") + label);
    layout->addWidget(digest.toggle, 0, Qt::AlignVCenter);
    layout->addStretch();
    digest.time = new TimeField(m_services.settings, row);
    digest.time->setMinimumWidth(90);
    identified(digest.time, QStringLiteral("settings_picker_digestTime") + label,
               label + QStringLiteral(" digest time"));
    layout->addWidget(digest.time, 0, Qt::AlignVCenter);

    connect(digest.toggle, &QCheckBox::toggled, this, [this, slot](bool on) {
        m_services.settings->set(keys::digestEnabled(slot), on);
        m_services.notifications->scheduleDailyDigests();
    });
    // Hour and minute are two settings, and each write can trigger refresh(). Going from 08:00 to
    // 09:30, the first write may briefly put 09:00 in the field; the minute still comes out as 30
    // because time is a copy. Scheduling waits until both are stored.
    connect(digest.time, &QTimeEdit::timeChanged, this, [this, slot](QTime time) {
        m_services.settings->set(keys::digestHour(slot), qint64(time.hour()));
        m_services.settings->set(keys::digestMinute(slot), qint64(time.minute()));
        m_services.notifications->scheduleDailyDigests();
    });
    return row;
}

void MacNotificationsSection::refresh()
{
    const Settings& settings = *m_services.settings;
    const bool enabled = settings.get(keys::notificationsEnabled);
    {
        const QSignalBlocker block(m_toggle);
        m_toggle->setChecked(enabled);
    }
    m_toggle->setEnabled(!m_requestInFlight);
    m_digestRows->setVisible(enabled);
    for (int slot = 1; slot <= keys::kDigestSlots; ++slot) {
        Digest& digest = m_digests.at(slot - 1);
        const bool on = settings.get(keys::digestEnabled(slot));
        const QTime time(int(settings.get(keys::digestHour(slot))), int(settings.get(keys::digestMinute(slot))));
        // Without these blockers, filling the controls would run the handlers from digestRow(),
        // which write settings and reschedule.
        const QSignalBlocker blockToggle(digest.toggle);
        const QSignalBlocker blockTime(digest.time);
        digest.toggle->setChecked(on);
        // A stored pair that is no time of day, such as hour 25, leaves the field showing what it
        // had.
        if (time.isValid())
            digest.time->setTime(time);
        digest.time->setVisible(on);
    }
}

// Each path through the enabling coroutine ends here with false while the section lives, which
// frees the switch and emits enablingFinished.
void MacNotificationsSection::setRequestInFlight(bool inFlight)
{
    m_requestInFlight = inFlight;
    m_toggle->setEnabled(!inFlight);
    if (!inFlight)
        emit enablingFinished();
}

void MacNotificationsSection::enableNotifications()
{
    if (m_requestInFlight)
        return;
    // Set before the coroutine starts: a QCoro task runs at once up to its first wait, so the
    // denied path can clear the flag before enable() returns. Setting it afterwards would leave
    // the switch disabled.
    setRequestInFlight(true);
    NotificationsSteps::enable(QPointer<MacNotificationsSection>(this), m_services);
}

void MacNotificationsSection::disableNotifications()
{
    // Storing the setting first makes refresh() hide the digest rows; the pending notifications
    // are then dropped.
    m_services.settings->set(keys::notificationsEnabled, false);
    m_services.notifications->center().removeAllPending();
    m_services.track(QStringLiteral("notifications_disabled"), kPlatform);
}

void MacNotificationsSection::showDeniedAlert()
{
    // Nothing was denied where the system keeps no permission per app.
    if (!m_services.notifications->center().hasAppPermission())
        return;
    PromptRequest prompt;
    prompt.title = kDeniedTitle;
    prompt.message = QStringLiteral(
        "Allow notifications for Marrowick in System Settings to get task reminders and daily summaries.");
    // The settings pane the message names has no address on a Linux
    // desktop, so the alert offers no link to it.
    prompt.buttons = {{QStringLiteral("Not Now"), PromptButton::Role::cancel}};
    prompt.parent = window();
    m_services.alerts->showPrompt(prompt, [](int, const QString&) {});
}

void MacNotificationsSection::showEvent(QShowEvent* event)
{
    // Runs at every show, so a permission changed in the system meanwhile is looked up again. The
    // check is handed only the service, never the section.
    QWidget::showEvent(event);
    // Asks the notification server: once the section is on screen.
    runAfterShow(this, [this] { NotificationsSteps::check(m_services.notifications); });
}

} // namespace mk
