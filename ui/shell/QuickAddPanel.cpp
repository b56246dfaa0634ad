/*
 * Builds a fixed-width widget with two alternative pages, a form and a prompt, and shows the one
 * that matches the model's signed-in flag. Typing travels from the field into the model, and the
 * model's signals bring the text, the button state and the status line back. Return and the Add
 * button both end in the model's addTask, whose outcome reaches the screen through those same
 * signals. The form's widgets have to exist before the first refresh, because the update methods
 * use them unchecked.
 */
#include "ui/shell/QuickAddPanel.h"

#include "ui/components/Identifier.h"
#include "ui/components/LengthLimit.h"
#include "ui/components/PlainLabel.h"
#include "ui/shell/QuickAddModel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace mk {

namespace {

// With the panel 300 pixels wide, this margin leaves 300 - 2 * 14 = 272 pixels for either page.
constexpr int kPadding = 14;
constexpr int kSpacing = 10;
// The platform's headline and caption text styles, in device-independent
// pixels.
constexpr int kHeadlineSize = 13;
constexpr int kCaptionSize = 10;

QLabel* headline(const QString& text, QWidget* parent)
{
    return makePlainLabel(text, kHeadlineSize, QFont::Bold, parent);
}

// Plain text format keeps QLabel from detecting rich text, so markup characters show as typed. The
// font is copied, resized and set back because a widget's font cannot be edited in place.
void makeCaption(QLabel* label)
{
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(kCaptionSize);
    label->setFont(font);
}

// Margins are zero because the panel's own layout already pads both pages; the style's default
// margins would be added on top.
QVBoxLayout* stackLayout(QWidget* w)
{
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSpacing);
    return layout;
}

} // namespace

QuickAddPanel::QuickAddPanel(QuickAddModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    identified(this, QStringLiteral("quickAdd_panel"));
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(0);
    m_form = buildForm();
    m_prompt = buildPrompt();
    layout->addWidget(m_form);
    layout->addWidget(m_prompt);

    // The page switch comes first, since a field on a hidden page cannot hold the keyboard focus.
    connect(&m_model, &QuickAddModel::signedInChanged, this, [this] {
        updateContent();
        focusFieldIfSignedIn();
    });
    // QLineEdit::setText moves the cursor to the end and drops the undo history, so the field is
    // rewritten only when the model's text differs. The echo of the user's own typing therefore
    // leaves the cursor where it is.
    connect(&m_model, &QuickAddModel::textChanged, this, [this](const QString& text) {
        if (m_field->text() != text)
            m_field->setText(text);
        m_add->setEnabled(m_model.canAdd());
    });
    connect(&m_model, &QuickAddModel::justAddedChanged, this, &QuickAddPanel::updateStatus);
    connect(&m_model, &QuickAddModel::countChanged, this, &QuickAddPanel::updateStatus);
    // Signals report later changes only, so the first state is read from the model here.
    updateContent();
}

// Fills m_field, m_status and m_add, which the update methods rely on. The page is a child of the
// panel and is deleted with it.
QWidget* QuickAddPanel::buildForm()
{
    auto* form = new QWidget(this);
    identified(form, QStringLiteral("quickAdd_form"));
    auto* layout = stackLayout(form);
    layout->addWidget(headline(tr("Quick Add"), form));

    m_field = new QLineEdit(form);
    lengthLimit::sayWhenCut(m_field, QStringLiteral("A task title"));
    identified(m_field, QStringLiteral("quickAdd_field"), tr("Add a task"));
    m_field->setPlaceholderText(tr("Add a task\u2026"));
    m_field->setClearButtonEnabled(false);
    layout->addWidget(m_field);
    // textEdited fires for the user's edits but not for setText, so a text written back by the
    // model does not return to it as a new edit.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) { m_model.setText(text); });
    // Return works even while the Add button is disabled, so addTask itself has to cope with text
    // that holds nothing.
    connect(m_field, &QLineEdit::returnPressed, this, [this] { m_model.addTask(); });

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    m_status = new QLabel(form);
    identified(m_status, QStringLiteral("quickAdd_status"));
    makeCaption(m_status);
    row->addWidget(m_status, 0, Qt::AlignVCenter);
    row->addStretch(1);
    m_add = new QPushButton(tr("Add"), form);
    identified(m_add, QStringLiteral("quickAdd_add"));
    m_add->setDefault(true);
    m_add->setEnabled(false);
    row->addWidget(m_add, 0, Qt::AlignVCenter);
    layout->addLayout(row);
    connect(m_add, &QPushButton::clicked, this, [this] { m_model.addTask(); });

    auto* divider = new QFrame(form);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    auto* open = new QPushButton(tr("Open Marrowick"), form);
    identified(open, QStringLiteral("quickAdd_open"));
    open->setFlat(true);
    open->setCursor(Qt::PointingHandCursor);
    // The text takes the palette's link role instead of a fixed colour. The style sheet below sets
    // no colour, only the border, padding and alignment.
    QPalette linkPalette = open->palette();
    linkPalette.setColor(QPalette::ButtonText, linkPalette.color(QPalette::Link));
    open->setPalette(linkPalette);
    open->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
    layout->addWidget(open, 0, Qt::AlignLeft);
    connect(open, &QPushButton::clicked, &m_model, &QuickAddModel::openMainWindow);
    return form;
}

// No widget of this page is kept in a member: after building, only the visibility of the whole
// page changes.
QWidget* QuickAddPanel::buildPrompt()
{
    auto* prompt = new QWidget(this);
    identified(prompt, QStringLiteral("quickAdd_signedOut"));
    auto* layout = stackLayout(prompt);
    layout->addWidget(headline(QStringLiteral("Marrowick"), prompt));

    auto* text = new QLabel(tr("Open the app to sign in and start adding tasks."), prompt);
    identified(text, QStringLiteral("quickAdd_prompt"));
    makeCaption(text);
    // Without wrapping, the sentence would ask for a single line wider than the fixed panel may
    // allow.
    text->setWordWrap(true);
    text->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(text);

    auto* open = new QPushButton(tr("Open Marrowick"), prompt);
    identified(open, QStringLiteral("quickAdd_openApp"));
    layout->addWidget(open, 0, Qt::AlignLeft);
    connect(open, &QPushButton::clicked, &m_model, &QuickAddModel::openMainWindow);
    return prompt;
}

// Exactly one page is left unhidden. A layout gives hidden widgets no room, so the resize at the
// end fits the height to the remaining page.
void QuickAddPanel::updateContent()
{
    const bool signedIn = m_model.signedIn();
    m_form->setVisible(signedIn);
    m_prompt->setVisible(!signedIn);
    updateStatus();
    // The height follows the content shown.
    adjustSize();
}

void QuickAddPanel::updateStatus()
{
    m_status->setText(m_model.statusText());
    // Platform colours only: green for the confirmation, the secondary
    // (placeholder) role for the count.
    QPalette palette = m_status->palette();
    // Only WindowText is overwritten. PlaceholderText stays as it was in the palette, so the count
    // gets its own colour back once the green confirmation ends.
    palette.setColor(QPalette::WindowText,
                     m_model.justAdded() ? QColor(0x28, 0xa7, 0x45) : palette.color(QPalette::PlaceholderText));
    m_status->setPalette(palette);
}

// A sign-in while the panel is closed requests no focus; showEvent does so at the next opening.
void QuickAddPanel::focusFieldIfSignedIn()
{
    if (m_model.signedIn() && isVisible())
        m_field->setFocus(Qt::OtherFocusReason);
}

void QuickAddPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The count depends on the current day and can go stale without a signal, for example over
    // midnight, so it is read again at each opening.
    updateStatus();
    focusFieldIfSignedIn();
}

} // namespace mk
