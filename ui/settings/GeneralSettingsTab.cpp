/*
 * Builds a settings page whose controls keep no values of their own: a user's click writes one key
 * to Settings, and a reported change of one of the page's keys makes refresh() read the stored
 * values back into the controls. A value changed elsewhere so reaches the screen by the same path
 * as the user's own choice. The constructor lays out the rows from top to bottom, then sets up
 * mirroring and the change listener, and fills the controls last, since that step needs them to
 * exist. Two buttons open a reference sheet and an explanatory prompt through the shared
 * presenters.
 */
#include "ui/settings/GeneralSettingsTab.h"

#include "models/DateFormatting.h"
#include "models/SettingsKeys.h"
#include "platform/Settings.h"
#include "ui/components/AlertPresenter.h"
#include "ui/components/FormToggle.h"
#include "ui/components/IconProvider.h"
#include "ui/components/Identifier.h"
#include "ui/components/SheetBar.h"
#include "ui/components/SheetPresenter.h"
#include "ui/inputbar/SmartInputReferenceView.h"
#include "ui/settings/MacNotificationsSection.h"
#include "ui/settings/ProfileSettingsWriter.h"
#include "ui/settings/SettingsLook.h"
#include "ui/settings/StoredSettingWatcher.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace mk {

namespace keys = settingsKeys;

namespace {

// The Smart Input reference as a sheet: it reads its mode from the window it
// is shown over, so it repaints when that window's mode changes while open.
class ReferenceSheet final : public QDialog {
public:
    explicit ReferenceSheet(QWidget* parent) : QDialog(parent) { applySheetPalette(this); }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == environmentChangeEventType())
            applySheetPalette(this);
        // Passed on to QDialog whether or not the palette was renewed, so the dialog's normal
        // handling of keys, closing and painting goes on.
        return QDialog::event(event);
    }
};

} // namespace

// The argument is moved from in the initialiser list, so the body must read m_services and not
// services. The settings pointer is dereferenced without a check, so resolved() has to leave it
// set. The handlers below keep a reference to that Settings object, which must therefore outlive
// the tab.
GeneralSettingsTab::GeneralSettingsTab(SettingsServices services, QWidget* parent)
    : QWidget(parent), m_services(resolved(std::move(services)))
{
    Settings& settings = *m_services.settings;
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    stack->addWidget(settingsLook::text(QStringLiteral("General"), settingsLook::kHeadline, QFont::Bold, this));

    m_use24Hour = new FormToggle(QStringLiteral("Use 24-hour time"), this);
    // QCheckBox emits clicked for the user's action but not for setChecked(), so refresh() can set
    // the box without writing the value back.
    connect(m_use24Hour, &QCheckBox::clicked, this, [&settings](bool on) { settings.set(keys::use24HourTime, on); });
    stack->addWidget(m_use24Hour);
    stack->addWidget(settingsLook::caption(QStringLiteral("Show due times as 14:00 instead of 2:00 PM."), this));
    stack->addWidget(settingsLook::divider(this));

    m_smartInput = identified(new FormToggle(QStringLiteral("Smart Input"), this),
                              QStringLiteral("settings_toggle_smartInput"));
    connect(m_smartInput, &QCheckBox::clicked, this,
            [&settings](bool on) { settings.set(keys::smartInputEnabled, on); });
    stack->addWidget(m_smartInput);
    stack->addWidget(settingsLook::caption(
        QStringLiteral("Type natural-language keywords in the task bar \u2014 dates, times, recurrence, priority, and "
                       "projects are parsed automatically. Turn this off to keep titles literal."),
        this));
    m_reference = new QPushButton(QStringLiteral("Smart Reference Guide\u2026"), this);
    connect(m_reference, &QPushButton::clicked, this, &GeneralSettingsTab::showReference);
    stack->addWidget(m_reference, 0, Qt::AlignLeft);
    stack->addWidget(settingsLook::divider(this));

    auto* upcomingRow = identified(new QWidget(this), QStringLiteral("settings_picker_upcomingWindow"));
    auto* upcomingLayout = new QHBoxLayout(upcomingRow);
    upcomingLayout->setContentsMargins(0, 0, 0, 0);
    QLabel* upcomingTitle = settingsLook::text(QStringLiteral("Upcoming Window"), settingsLook::kBody, QFont::Normal,
                                               upcomingRow);
    upcomingLayout->addWidget(upcomingTitle);
    upcomingLayout->addStretch();
    m_upcoming = new QComboBox(upcomingRow);
    // Heard by its row's label (named by it, and labelled by it where a
    // reader takes a combo box's name from its choice), then the days chosen.
    m_upcoming->setAccessibleName(QStringLiteral("Upcoming Window"));
    upcomingTitle->setBuddy(m_upcoming);
    m_upcoming->setFixedWidth(110);
    // Each entry carries its number of days as item data, so no code depends on its position:
    // index 6 reads "7 days" and holds 7.
    for (int days = 1; days <= kMaxUpcomingDays; ++days)
        m_upcoming->addItem(upcomingLabel(days), days);
    // QComboBox emits activated for a choice by the user, not when refresh() sets the index, so
    // showing a stored value doesn't store it again.
    connect(m_upcoming, &QComboBox::activated, this, [this, &settings](int index) {
        settings.set(keys::upcomingDays, qint64(m_upcoming->itemData(index).toInt()));
    });
    upcomingLayout->addWidget(m_upcoming);
    stack->addWidget(upcomingRow);
    stack->addWidget(
        settingsLook::caption(QStringLiteral("How far ahead the Today view looks for upcoming tasks."), this));
    stack->addWidget(settingsLook::divider(this));

    auto* toastRow = new QWidget(this);
    auto* toastLayout = new QHBoxLayout(toastRow);
    toastLayout->setContentsMargins(0, 0, 0, 0);
    toastLayout->setSpacing(6);
    m_inboxToast = identified(new FormToggle(QStringLiteral("Inbox Toast"), toastRow),
                              QStringLiteral("settings_toggle_inboxToast"));
    connect(m_inboxToast, &QCheckBox::clicked, this, [&settings](bool on) { settings.set(keys::showInboxToast, on); });
    toastLayout->addWidget(m_inboxToast, 0, Qt::AlignVCenter);
    m_info = identified(new QToolButton(toastRow), QStringLiteral("settings_button_inboxToastInfo"),
                        QStringLiteral("About Inbox Toast"));
    m_info->setAutoRaise(true);
    m_info->setCursor(Qt::PointingHandCursor);
    m_info->setIconSize(QSize(13, 13));
    // The button must exist first, since paintInfoIcon() uses m_info unchecked.
    paintInfoIcon();
    connect(m_info, &QToolButton::clicked, this, &GeneralSettingsTab::showInboxToastInfo);
    toastLayout->addWidget(m_info, 0, Qt::AlignVCenter);
    toastLayout->addStretch();
    stack->addWidget(toastRow);
    stack->addWidget(settingsLook::caption(
        QStringLiteral("Shows a quick reminder when a task without a date or project goes to Inbox."), this));
    stack->addWidget(settingsLook::divider(this));

    // Given m_services, already resolved, because the constructor's own argument has been moved
    // from.
    m_notifications = new MacNotificationsSection(m_services, this);
    stack->addWidget(m_notifications);
    stack->addStretch();

    // Smart input and the upcoming window follow the user to other devices.
    SettingsStore* store = m_services.store;
    const Clock* clock = m_services.clock;
    mirrorToProfile(this, settings, keys::smartInputEnabled, store, clock);
    mirrorToProfile(this, settings, keys::upcomingDays, store, clock);
    // These four keys are the ones refresh() reads. A new control that shows a stored value needs
    // its key here as well as a line in refresh(), or a change made elsewhere won't appear while
    // the tab is open.
    connect(&settings, &Settings::changed, this, [this](const QString& key) {
        if (key == keys::use24HourTime || key == keys::smartInputEnabled || key == keys::upcomingDays ||
            key == keys::showInboxToast)
            refresh();
    });
    // Until this call the toggles are unchecked and the picker stands on its first entry, "1 day",
    // whatever is stored.
    refresh();
}

// The icon is a pixmap drawn in the placeholder text colour of the moment. It can't follow a later
// palette by itself, so changeEvent() calls this again.
void GeneralSettingsTab::paintInfoIcon()
{
    m_info->setIcon(QIcon(
        IconProvider::shared().pixmap(u"questionmark.circle", palette().color(QPalette::PlaceholderText), 13, 2.0)));
}

// A palette change can arrive before the constructor has made m_info, hence the null test ahead of
// the repaint.
void GeneralSettingsTab::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The secondary colour follows the window's mode.
    if (event->type() == QEvent::PaletteChange && m_info)
        paintInfoIcon();
}

QString GeneralSettingsTab::upcomingLabel(int days)
{
    return QString::number(days) + (days == 1 ? QStringLiteral(" day") : QStringLiteral(" days"));
}

// Copies the stored values into the controls and writes nothing. The blockers last until the
// method returns, so listeners to toggled or currentIndexChanged don't take this for a user's
// change.
void GeneralSettingsTab::refresh()
{
    const Settings& settings = *m_services.settings;
    const QSignalBlocker b1(m_use24Hour), b2(m_smartInput), b3(m_inboxToast), b4(m_upcoming);
    m_use24Hour->setChecked(settings.get(keys::use24HourTime));
    m_smartInput->setChecked(settings.get(keys::smartInputEnabled));
    m_inboxToast->setChecked(settings.get(keys::showInboxToast));
    const int days = int(settings.get(keys::upcomingDays));
    // findData() gives -1 for a number outside the list, such as 0 or 101. The picker then shows
    // no choice, and the stored number stays as it is until the user picks one.
    m_upcoming->setCurrentIndex(m_upcoming->findData(days));
}

// Makes a new sheet on each click, with the tab as its parent, and hands it to the presenter to be
// shown over the tab's window. The Done button ends it through accept().
void GeneralSettingsTab::showReference()
{
    auto* sheet = new ReferenceSheet(this);
    sheet->setObjectName(QStringLiteral("settings_sheet_smartReference"));
    sheet->setMinimumSize(520, 600);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new SheetBar(QStringLiteral("Smart Input"), {}, {}, QStringLiteral("Done"),
                             QStringLiteral("settings_button_smartReferenceDone"), sheet);
    connect(bar->primaryButton(), &QPushButton::clicked, sheet, &QDialog::accept);
    layout->addWidget(bar);
    // Stretch 1 gives the reference all the height the bar doesn't need.
    layout->addWidget(new SmartInputReferenceView(sheet), 1);
    m_services.sheets->presentSheet(sheet, window());
}

// There is one button and nothing to decide, so the answer handler is empty. The button has the
// cancel role.
void GeneralSettingsTab::showInboxToastInfo()
{
    PromptRequest prompt;
    prompt.title = kInboxToastTitle;
    prompt.message = QStringLiteral(
        "When a task created from Today lands in Inbox instead of Today, Marrowick explains why the first time. After "
        "that, Inbox Toast gives you the quick reminder when a task without a date or project goes to Inbox.");
    prompt.buttons = {{QStringLiteral("Got it"), PromptButton::Role::cancel}};
    prompt.parent = window();
    m_services.alerts->showPrompt(prompt, [](int, const QString&) {});
}

} // namespace mk
