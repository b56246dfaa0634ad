/*
 * Asks for a name and stores it through ProfileService. The first showing fills the field from the
 * account, each edit runs sync to decide whether Continue is enabled, and Continue or Return calls
 * save, which passes the trimmed name to the coroutine runSave. When the wait ends, the sheet is
 * accepted if it still exists, and then the completion function receives the name. Cancel rejects
 * the sheet and calls no completion.
 */
#include "ui/sharing/DisplayNamePrompt.h"

#include "platform/TextUtil.h"
#include "session/AuthService.h"
#include "sharing/ProfileService.h"
#include "ui/components/BusySpinner.h"
#include "ui/components/ColorRoles.h"
#include "ui/components/IconProvider.h"
#include "ui/components/Identifier.h"
#include "ui/components/PixelFont.h"
#include "ui/components/PlainLabel.h"
#include "ui/components/SheetBar.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace mk {

DisplayNamePrompt::DisplayNamePrompt(ProfileService& profile, AuthService* auth,
                                     std::function<void(const QString&)> onComplete, QWidget* parent)
    : QDialog(parent), m_profile(profile), m_auth(auth), m_onComplete(std::move(onComplete))
{
    setObjectName(QStringLiteral("displayName_view_prompt"));
    setWindowTitle(QStringLiteral("Set Your Name"));
    setWindowModality(Qt::WindowModal);
    resize(420, 400);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 20);
    column->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 10, 12, 0);
    m_cancel = identified(new QPushButton(QStringLiteral("Cancel"), this), QStringLiteral("displayName_button_cancel"));
    m_cancel->setFlat(true);
    // Auto-default is off on both buttons, so Return in the field reaches save through
    // returnPressed and does not press a button as well.
    m_cancel->setAutoDefault(false);
    m_cancel->setCursor(Qt::PointingHandCursor);
    QFont cancelFont = m_cancel->font();
    cancelFont.setPixelSize(14);
    m_cancel->setFont(cancelFont);
    bar->addWidget(m_cancel);
    bar->addStretch(1);
    column->addLayout(bar);

    // The platform's accent, as on the other sheets' confirming buttons.
    const QColor accent = QGuiApplication::palette().color(QPalette::Highlight);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(IconProvider::shared().pixmap("person.crop.circle.badge.plus", accent, 60, devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignCenter);
    column->addSpacing(32);
    column->addWidget(symbol);
    column->addSpacing(24);

    auto* heading = makePlainLabel(QStringLiteral("Set Your Name"), 22, QFont::Bold, this);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    column->addSpacing(8);
    auto* explanation = makePlainLabel(QStringLiteral("This is how others will see you in shared projects."), 13,
                                       QFont::Normal, this);
    explanation->setAlignment(Qt::AlignCenter);
    explanation->setWordWrap(true);
    explanation->setContentsMargins(16, 0, 16, 0);
    column->addWidget(explanation);
    column->addSpacing(24);

    m_field = identified(new QLineEdit(this), QStringLiteral("displayName_field_name"), QStringLiteral("Your name"));
    m_field->setPlaceholderText(QStringLiteral("Your name"));
    auto* fieldRow = new QHBoxLayout;
    fieldRow->setContentsMargins(32, 0, 32, 0);
    fieldRow->addWidget(m_field);
    column->addLayout(fieldRow);
    column->addSpacing(24);

    m_continue = identified(new QPushButton(QStringLiteral("Continue"), this),
                            QStringLiteral("displayName_button_continue"));
    m_continue->setAutoDefault(false);
    m_continue->setMinimumHeight(32);
    m_continue->setFont(pixelFont(m_continue->font(), 13, QFont::DemiBold));
    // The faded look is a rule for the disabled state, so sync has only to switch the button on or
    // off and never rewrites this style.
    m_continue->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px; padding: 6px; }"
                       "QPushButton:disabled { background: %2; color: rgba(255, 255, 255, 160); }")
            .arg(accent.name(QColor::HexArgb), ColorRoles::withOpacity(accent, 0.4).name(QColor::HexArgb)));
    auto* spinnerLine = new QHBoxLayout(m_continue);
    spinnerLine->setContentsMargins(0, 0, 0, 0);
    m_spinner = new BusySpinner(Qt::white, 14, m_continue);
    spinnerLine->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_spinner->hide();
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(32, 0, 32, 0);
    buttonRow->addWidget(m_continue);
    column->addLayout(buttonRow);
    column->addStretch(1);

    applySheetPalette(this);
    const ColorRoles c = ColorRoles::of(this);
    ColorRoles::setTextColor(m_cancel, c.quietText());
    ColorRoles::setTextColor(explanation, c.quietText());
    m_field->setStyleSheet(
        QStringLiteral("QLineEdit { color: %1; background: %2; border: 1px solid %3; border-radius: 6px; "
                       "padding: 5px 8px; }")
            .arg(c.primaryText().name(QColor::HexArgb), c.cardFill().name(QColor::HexArgb),
                 c.cardBorder().name(QColor::HexArgb)));

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_continue, &QPushButton::clicked, this, &DisplayNamePrompt::save);
    connect(m_field, &QLineEdit::returnPressed, this, &DisplayNamePrompt::save);
    connect(m_field, &QLineEdit::textChanged, this, &DisplayNamePrompt::sync);
    // The field is still empty here, so this call leaves Continue disabled. Text set later by
    // prefill enables it through textChanged.
    sync();
}

// Used both to enable Continue and to save, so the two agree: blanks alone count as no name, and
// blanks around a name are not passed on.
QString DisplayNamePrompt::trimmedName() const
{
    return TextUtil::trimmedWhitespaces(m_field->text());
}

void DisplayNamePrompt::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Filling the field again on a later showing would overwrite what the user has typed.
    if (!m_prefilled) {
        m_prefilled = true;
        prefill();
    }
}

// Prefers the account's own name and falls back on the part of the email before the "@", so
// "ann@home" suggests "ann". With no account, or neither value, the field stays empty and shows
// its placeholder.
void DisplayNamePrompt::prefill()
{
    if (!m_auth)
        return;
    if (const auto name = m_auth->userDisplayName(); name && !name->isEmpty()) {
        m_field->setText(*name);
        return;
    }
    if (const auto email = m_auth->userEmail()) {
        // Skipping empty parts turns an empty email into an empty list, and first() must not be
        // called on one; hence the check that follows.
        const QStringList pieces = email->split(QLatin1Char('@'), Qt::SkipEmptyParts);
        if (!pieces.isEmpty())
            m_field->setText(pieces.first());
    }
}

void DisplayNamePrompt::save()
{
    const QString name = trimmedName();
    // Return gets here even while Continue is disabled, so an empty name has to be turned away
    // here as well.
    if (name.isEmpty())
        return;
    m_saving = true;
    sync();
    (void)runSave(name);
}

QCoro::Task<> DisplayNamePrompt::runSave(QString name)
{
    // The completion runs even after the sheet is gone: a save that was
    // started still resumes what the presenter held back.
    QPointer<DisplayNamePrompt> self(this);
    // Copied before the wait, because m_onComplete is destroyed with the sheet and the completion
    // is still owed after that.
    auto onComplete = m_onComplete;
    QCoro::Task<> saving = m_profile.saveDisplayName(name);
    co_await std::move(saving);
    if (self) {
        self->m_saving = false;
        self->sync();
        // The sheet closes before the completion below runs, so whatever that opens or resumes
        // does not find this prompt still up.
        self->accept();
    }
    // Calling an empty std::function throws, and a caller may pass one, as AddFriendView does.
    if (onComplete)
        onComplete(name);
}

// Continue needs both a name that is not blank and no save under way. During a save its words give
// way to the spinner, which shares the button's centre.
void DisplayNamePrompt::sync()
{
    m_continue->setEnabled(!m_saving && !trimmedName().isEmpty());
    m_continue->setText(m_saving ? QString() : QStringLiteral("Continue"));
    m_spinner->setVisible(m_saving);
}

} // namespace mk
