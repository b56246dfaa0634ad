/*
 * Turns an update check's outcome into a small dialog: the outcome's kind picks the heading and
 * message, then the button row. An available update gets Release Notes, Later and Download; the
 * other kinds get a single OK. The dialog opens no page itself: Download and Release Notes emit
 * signals, and whoever shows it connects them. It keeps its own copy of the outcome for clicks
 * that come after the constructor has returned.
 */
#include "ui/updater/UpdateCheckDialog.h"

#include "ui/components/Identifier.h"
#include "ui/components/PixelFont.h"
#include "ui/components/PlainLabel.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace mk {

namespace {

// QLabel's default format detects markup, so a version containing tags would otherwise be rendered
// as rich text.
QLabel* textLabel(const QString& identifier, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    identified(label, identifier);
    // Versions and failure sentences come from the network.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

UpdateCheckDialog::UpdateCheckDialog(const UpdateCheckOutcome& outcome, QWidget* parent)
    : QDialog(parent), m_outcome(outcome)
{
    identified(this, QStringLiteral("updateDialog"));
    setWindowTitle(tr("Software Update"));
    setFixedWidth(kWidth);

    QString heading;
    QString message;
    switch (outcome.kind) {
    case UpdateCheckOutcome::Kind::available:
        heading = tr("A new version of Marrowick is available!");
        // Both values go into one arg() call, so a %2 inside the version text is not taken for the
        // second place. With 1.5 on offer and 1.4 running, the message says that 1.5 is available
        // and that the user has 1.4.
        message = tr("Marrowick %1 is available \u2014 you have %2. Would you like to download it now?")
                      .arg(outcome.update ? outcome.update->version : QString(), outcome.currentVersion);
        break;
    case UpdateCheckOutcome::Kind::upToDate:
        heading = tr("You're up to date!");
        message = tr("Marrowick %1 is currently the newest version available.").arg(outcome.currentVersion);
        break;
    case UpdateCheckOutcome::Kind::failed:
        heading = tr("Couldn't check for updates");
        message = outcome.failure;
        break;
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(8);
    QLabel* title = textLabel(QStringLiteral("updateDialog_title"), heading, this);
    title->setFont(pixelFont(title->font(), 15, QFont::Bold));
    layout->addWidget(title);
    QLabel* body = textLabel(QStringLiteral("updateDialog_message"), message, this);
    QFont small = body->font();
    small.setPixelSize(13);
    body->setFont(small);
    layout->addWidget(body);

    // addButton() parents to m_buttons and appends to its layout, so both must exist before the
    // first button.
    m_buttons = new QWidget(this);
    auto* row = new QHBoxLayout(m_buttons);
    row->setContentsMargins(0, 12, 0, 0);
    layout->addWidget(m_buttons);

    if (outcome.kind == UpdateCheckOutcome::Kind::available) {
        QPushButton* notes = addButton(QStringLiteral("updateDialog_releaseNotes"), tr("Release Notes"));
        notes->setFlat(true);
        // Reads as the link it is.
        notes->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; color: palette(link); "
                                            "text-decoration: underline; }"));
        notes->setCursor(Qt::PointingHandCursor);
        notes->setToolTip(plainToolTip(outcome.releaseNotes.toDisplayString()));
        // The dialog stays open, so the user can read the notes and still choose.
        connect(notes, &QPushButton::clicked, this, [this] { emit releaseNotesRequested(m_outcome.releaseNotes); });
        row->addStretch(1);
        QPushButton* later = addButton(QStringLiteral("updateDialog_later"), tr("Later"));
        connect(later, &QPushButton::clicked, this, &QDialog::reject);
        QPushButton* download = addButton(QStringLiteral("updateDialog_download"), tr("Download"));
        download->setDefault(true);
        // The signal goes out before accept() closes the dialog.
        connect(download, &QPushButton::clicked, this, [this] {
            emit downloadRequested();
            accept();
        });
    } else {
        row->addStretch(1);
        QPushButton* ok = addButton(QStringLiteral("updateDialog_ok"), tr("OK"));
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    }
    // The width is fixed, so only the height follows the wrapped text.
    adjustSize();
}

QPushButton* UpdateCheckDialog::addButton(const QString& identifier, const QString& text)
{
    auto* button = new QPushButton(text, m_buttons);
    identified(button, identifier);
    // Buttons in a QDialog are auto-default unless told otherwise; turning that off leaves Enter
    // to the one set as default.
    button->setAutoDefault(false);
    m_buttons->layout()->addWidget(button);
    return button;
}

} // namespace mk
