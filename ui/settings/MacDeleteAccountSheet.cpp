/*
 * Asks for a typed confirmation before an account is deleted, but neither deletes nor closes by
 * itself. Buttons, Escape and the window's close control end in signals, and the owner answers by
 * calling setDeleting() or by ending the dialog through done(). The typed text and the deleting
 * flag together decide what refresh() enables and shows, so a change to either must be followed by
 * it.
 */
#include "ui/settings/MacDeleteAccountSheet.h"

#include "ui/components/BusySpinner.h"
#include "ui/components/Identifier.h"
#include "ui/components/SystemColors.h"
#include "ui/settings/SettingsLook.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace mk {

namespace {

const QString kDeleteTitle = QStringLiteral("Delete My Data & Account");
const QString kDeletingTitle = QStringLiteral("Deleting\u2026");

} // namespace

// The starting text is put in before textChanged is connected, so it isn't announced through
// confirmationTextChanged. The refresh() at the end still judges it, and a valid one enables the
// delete button at once.
MacDeleteAccountSheet::MacDeleteAccountSheet(const QString& confirmationText, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("deleteAccount_sheet"));
    setWindowTitle(QStringLiteral("Delete Account"));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(16);
    column->setSizeConstraint(QLayout::SetMinAndMaxSize);

    column->addWidget(settingsLook::text(QStringLiteral("Delete Account"), settingsLook::kTitle2, QFont::Bold, this));
    QLabel* warning = settingsLook::text(
        QStringLiteral("This permanently deletes your account, tasks, projects, notes, friends, sharing data, and the "
                       "sign-in account behind Marrowick."),
        settingsLook::kBody, QFont::Normal, this);
    warning->setWordWrap(true);
    QPalette wp = warning->palette();
    wp.setColor(QPalette::WindowText, systemColors::red());
    warning->setPalette(wp);
    column->addWidget(warning);
    column->addWidget(
        settingsLook::secondary(QStringLiteral("If your session has expired, sign in again and retry deletion."),
                                settingsLook::kFootnote, this));

    auto* confirm = new QVBoxLayout;
    confirm->setSpacing(6);
    confirm->addWidget(settingsLook::secondary(QStringLiteral("Type \u201Cdelete\u201D to confirm."),
                                               settingsLook::kSubheadline, this));
    m_field = identified(new QLineEdit(confirmationText, this), QStringLiteral("deleteAccount_textField_confirmation"),
                         QStringLiteral("Type \u201Cdelete\u201D to confirm"));
    m_field->setPlaceholderText(QStringLiteral("delete"));
    m_field->setMaximumWidth(240);
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Done before the signal, so listeners find the delete button already in step with the new
        // text.
        refresh();
        emit confirmationTextChanged(text);
    });
    confirm->addWidget(m_field);
    column->addLayout(confirm);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = identified(new QPushButton(QStringLiteral("Cancel"), this),
                          QStringLiteral("deleteAccount_button_cancel"));
    // Push buttons in a QDialog are auto-default unless told otherwise, so Return in the field
    // could press Cancel.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &MacDeleteAccountSheet::cancelRequested);
    buttons->addWidget(m_cancel);
    // No default button: Return in the field must never delete.
    m_delete = identified(new QPushButton(this), QStringLiteral("deleteAccount_button_confirmDelete"));
    m_delete->setAutoDefault(false);
    m_delete->setDefault(false);
    m_delete->setStyleSheet(QStringLiteral(
        "QPushButton { background: #FF3B30; color: white; border: none; border-radius: 6px; padding: 5px 12px; }"
        " QPushButton:disabled { background: rgba(255, 59, 48, 0.4); color: rgba(255, 255, 255, 0.7); }"));
    // The button has no text of its own; a layout inside it holds the spinner and the words side
    // by side.
    auto* label = new QHBoxLayout(m_delete);
    label->setContentsMargins(12, 0, 12, 0);
    label->setSpacing(6);
    m_spinner = new BusySpinner(Qt::white, 12, m_delete);
    label->addWidget(m_spinner);
    m_deleteLabel = new QLabel(kDeleteTitle, m_delete);
    m_deleteLabel->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    // Lets clicks on the words go to the button beneath them.
    m_deleteLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->addWidget(m_deleteLabel);
    // Tests the same two conditions as refresh(), so the request itself never depends on the
    // button's enabled state alone.
    connect(m_delete, &QPushButton::clicked, this, [this] {
        if (confirmationValid(m_field->text()) && !m_deleting)
            emit deleteRequested();
    });
    buttons->addWidget(m_delete);
    column->addLayout(buttons);
    refresh();
}

// Ignores case and surrounding spaces: " Delete " passes, while "delete it" and an empty field
// don't.
bool MacDeleteAccountSheet::confirmationValid(const QString& text)
{
    return text.trimmed().toLower() == u"delete";
}

QString MacDeleteAccountSheet::confirmationText() const
{
    return m_field->text();
}

// Emitting deleteRequested doesn't set this flag. The owner calls with true when the work starts,
// and with false to make the sheet usable again after a failure.
void MacDeleteAccountSheet::setDeleting(bool deleting)
{
    m_deleting = deleting;
    refresh();
}

void MacDeleteAccountSheet::refresh()
{
    m_cancel->setEnabled(!m_deleting);
    m_delete->setEnabled(confirmationValid(m_field->text()) && !m_deleting);
    m_spinner->setVisible(m_deleting);
    m_deleteLabel->setText(m_deleting ? kDeletingTitle : kDeleteTitle);
    // Its words are the label inside it: heard by them.
    m_delete->setAccessibleName(m_deleteLabel->text());
    // The button's own size hint doesn't count the inner layout, so the width is taken from there.
    // It must follow the spinner and text changes above, which alter that width.
    m_delete->setMinimumWidth(m_delete->layout()->sizeHint().width());
    m_delete->setMinimumHeight(28);
}

// QDialog calls this for Escape. The base version, which would close the sheet, is left out on
// purpose: the owner is asked instead, and during a deletion nothing happens.
void MacDeleteAccountSheet::reject()
{
    if (!m_deleting)
        emit cancelRequested();
}

// The flag is set first, so that a close event sent while the dialog ends is let through by
// closeEvent() and not turned into another cancel request.
void MacDeleteAccountSheet::done(int result)
{
    m_closing = true;
    QDialog::done(result);
}

void MacDeleteAccountSheet::closeEvent(QCloseEvent* event)
{
    if (m_closing) {
        QDialog::closeEvent(event);
        return;
    }
    // A close from the window counts as Cancel; the presenter decides.
    event->ignore();
    // Cancel isn't available during a deletion, so closing the window then asks to quit; at other
    // times it goes through reject() and asks to cancel.
    if (m_deleting)
        emit quitRequested();
    else
        reject();
}

} // namespace mk
