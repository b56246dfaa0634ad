/*
 * Builds the Updates tab and keeps its controls in step with the updater and the stored beta
 * choice. The constructor lays out two sections, connects the signals and ends with refresh(),
 * which writes the whole changeable state into the widgets. User actions go the other way: a click
 * stores a setting or starts a check, and the resulting change signals lead back to refresh().
 * Nothing is cached here, so the updater and the settings remain the one source of what is shown.
 */
#include "ui/settings/UpdatesSettingsTab.h"

#include "platform/Settings.h"
#include "ui/components/FormSection.h"
#include "ui/components/FormToggle.h"
#include "ui/settings/SettingsLook.h"
#include "updater/UpdaterService.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace mk {

// resolved() runs before anything else, so the settings and updater pointers used below are not
// null even when the caller left them out.
UpdatesSettingsTab::UpdatesSettingsTab(SettingsServices services, QWidget* parent)
    : QWidget(parent), m_services(resolved(std::move(services)))
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(16);

    auto* general = new FormSection(QString(), this);
    auto* versionRow = new QWidget(general);
    auto* versionLayout = new QHBoxLayout(versionRow);
    versionLayout->setContentsMargins(0, 0, 0, 0);
    versionLayout->addWidget(
        settingsLook::text(QStringLiteral("Version"), settingsLook::kBody, QFont::Normal, versionRow));
    versionLayout->addStretch();
    m_version = settingsLook::secondary(shownVersion(m_services.version), settingsLook::kBody, versionRow);
    // secondary() returns a wrapping label; the version has to stay on one line beside its title.
    m_version->setWordWrap(false);
    versionLayout->addWidget(m_version);
    general->addRow(versionRow);

    auto* checkRow = new QWidget(general);
    auto* checkLayout = new QVBoxLayout(checkRow);
    checkLayout->setContentsMargins(0, 0, 0, 0);
    checkLayout->setSpacing(6);
    m_check = new QPushButton(QStringLiteral("Check for Updates\u2026"), checkRow);
    connect(m_check, &QPushButton::clicked, this, [this] {
        // Asks again at the click, since the button's enabled state dates from the last refresh().
        if (m_services.updater->canCheckForUpdates())
            m_services.updater->checkForUpdates();
    });
    checkLayout->addWidget(m_check, 0, Qt::AlignLeft);
    m_status = settingsLook::caption(QString(), checkRow);
    checkLayout->addWidget(m_status);
    m_disabledNote = settingsLook::caption(QStringLiteral("Automatic updates are disabled in this build."), checkRow);
    checkLayout->addWidget(m_disabledNote);
    // Why, for a build made without an update feed (the usual case for a
    // distribution package): the check is off by design, not broken.
    m_unconfiguredNote = settingsLook::caption(
        QStringLiteral("This build was made without an update feed, so new versions come from where it was "
                       "installed, such as your package manager."),
        checkRow);
    checkLayout->addWidget(m_unconfiguredNote);
    general->addRow(checkRow);
    stack->addWidget(general);

    auto* early = new FormSection(QStringLiteral("Early access"), this);
    auto* betaRow = new QWidget(early);
    auto* betaLayout = new QVBoxLayout(betaRow);
    betaLayout->setContentsMargins(0, 0, 0, 0);
    betaLayout->setSpacing(6);
    m_beta = new FormToggle(QStringLiteral("Install beta updates"), betaRow);
    // clicked fires for the user's own action and not for setChecked(), so refresh() can set the
    // box without storing the value again or starting a check.
    connect(m_beta, &QCheckBox::clicked, this, &UpdatesSettingsTab::setBetaUpdatesEnabled);
    betaLayout->addWidget(m_beta);
    betaLayout->addWidget(settingsLook::caption(
        QStringLiteral("New features and changes land here first, and things may break occasionally. But if that's "
                       "your jam, hop in. Turning this off keeps any beta you already have until a stable release "
                       "catches up."),
        betaRow));
    early->addRow(betaRow);
    stack->addWidget(early);
    stack->addStretch();

    UpdaterService* updater = m_services.updater;
    // With this tab as the receiver, the connections end when it is destroyed, though the updater
    // and settings live on.
    connect(updater, &UpdaterService::canCheckForUpdatesChanged, this, &UpdatesSettingsTab::refresh);
    connect(updater, &UpdaterService::statusMessageChanged, this, &UpdatesSettingsTab::refresh);
    // Settings announces every key, so others are filtered out. This also picks up a beta choice
    // stored from elsewhere.
    connect(m_services.settings, &Settings::changed, this, [this](const QString& key) {
        if (key == UpdaterService::kBetaEnabledKey)
            refresh();
    });
    refresh();
}

// The choice is stored before the check starts, because the updater reads it when it picks its
// channels; the other way round, the check could still look at the old ones. Turning beta off only
// stores the value and starts no check.
void UpdatesSettingsTab::setBetaUpdatesEnabled(bool enabled)
{
    m_services.settings->set(UpdaterService::kBetaEnabledKey, enabled);
    if (enabled && m_services.updater->canCheckForUpdates())
        m_services.updater->checkForUpdates();
}

// Safe to repeat at any time: it reads everything anew and sets each widget outright, so the order
// in which signals arrive does not matter.
void UpdatesSettingsTab::refresh()
{
    const UpdaterService& updater = *m_services.updater;
    const bool canCheck = updater.canCheckForUpdates();
    m_check->setEnabled(canCheck);
    // Without a message the label is hidden as well as emptied, so the layout keeps no gap for it
    // under the button.
    m_status->setVisible(updater.statusMessage().has_value());
    m_status->setText(updater.statusMessage().value_or(QString()));
    m_disabledNote->setVisible(!canCheck);
    // The two notes have separate conditions, so both can be visible at once: one says that checks
    // are off, the other why.
    m_unconfiguredNote->setVisible(!updater.isConfigured());
    // Keeps the box's signals, toggled among them, from reaching listeners while the stored value
    // is copied in; the blocker lifts at the end of the method.
    const QSignalBlocker block(m_beta);
    m_beta->setChecked(m_services.settings->get(UpdaterService::kBetaEnabledKey));
    m_beta->setEnabled(canCheck);
}

} // namespace mk
