/*
 * Takes typed text from one field, sends it as a friend request in a coroutine and shows how that
 * went. Typing and both ends of a send lead to sync, which works out the button, spinner,
 * confirmation and hint from the text and two flags, while syncError follows the sentence held in
 * the shared ShareContext. That sentence is cleared on first showing, before a send and, if it was
 * on display, on closing. The sheet may be destroyed while a coroutine waits, so both coroutines
 * hold a QPointer and test it before they touch a member again.
 */
#include "ui/sharing/AddFriendView.h"

#include "platform/TextUtil.h"
#include "sharing/FriendRequestService.h"
#include "sharing/ProfileService.h"
#include "sharing/ShareContext.h"
#include "sharing/SharingParts.h"
#include "ui/components/AppearanceColors.h"
#include "ui/components/BusySpinner.h"
#include "ui/components/ColorRoles.h"
#include "ui/components/DelayScheduler.h"
#include "ui/components/IconProvider.h"
#include "ui/components/Identifier.h"
#include "ui/components/PixelFont.h"
#include "ui/components/PlainLabel.h"
#include "ui/components/SheetBar.h"
#include "ui/components/SheetPresenter.h"
#include "ui/components/SystemColors.h"
#include "ui/sharing/DisplayNamePrompt.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace mk {

namespace {

// Insets a widget through a layout of its own, because the sheet's column has no side margins and
// so lets the bar reach both edges. The returned layout has no parent until the caller adds it to
// the column, which then owns it.
QHBoxLayout* padded(QWidget* widget, int horizontal)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(horizontal, 0, horizontal, 0);
    row->addWidget(widget);
    return row;
}

} // namespace

AddFriendView::AddFriendView(const Services& services, QWidget* parent) : QDialog(parent), m_s(services)
{
    setObjectName(QStringLiteral("addFriend_view_sheet"));
    setWindowTitle(QStringLiteral("Add Friend"));
    setWindowModality(Qt::WindowModal);
    setAutoFillBackground(true);
    resize(420, 460);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 20);
    column->setSpacing(0);
    m_bar = new SheetBar(QStringLiteral("Add Friend"), QStringLiteral("Cancel"),
                         QStringLiteral("addFriend_button_cancel"), QString(), QString(), this);
    // No confirming action here: the bar keeps its room so the title stays centred.
    QSizePolicy keep = m_bar->primaryButton()->sizePolicy();
    // A hidden widget normally gives up its space in a layout, so hiding alone would not keep the
    // room. The fixed width set below makes that room as wide as the Cancel button.
    keep.setRetainSizeWhenHidden(true);
    m_bar->primaryButton()->setSizePolicy(keep);
    m_bar->primaryButton()->setFixedWidth(m_bar->cancelButton()->sizeHint().width());
    m_bar->primaryButton()->hide();
    column->addWidget(m_bar);

    m_symbol = new QLabel(this);
    m_symbol->setAlignment(Qt::AlignCenter);
    column->addSpacing(32);
    column->addWidget(m_symbol);
    column->addSpacing(8);
    m_title = makePlainLabel(QStringLiteral("Add Friend"), 20, QFont::Bold, this);
    m_title->setAlignment(Qt::AlignCenter);
    column->addWidget(m_title);
    column->addSpacing(8);
    m_explanation = makePlainLabel(QStringLiteral("Enter their email address or friend code."), 14, QFont::Normal,
                                   this);
    m_explanation->setAlignment(Qt::AlignCenter);
    m_explanation->setWordWrap(true);
    column->addLayout(padded(m_explanation, 16));
    column->addSpacing(24);

    m_field = identified(new QLineEdit(this), QStringLiteral("addFriend_field_emailOrCode"),
                         QStringLiteral("Email or friend code"));
    m_field->setPlaceholderText(QStringLiteral("Email or friend code"));
    m_field->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    QFont ff = m_field->font();
    ff.setPixelSize(14);
    m_field->setFont(ff);
    column->addLayout(padded(m_field, 20));

    m_error = makePlainLabel(QString(), 12, QFont::Normal, this);
    m_error->setObjectName(QStringLiteral("addFriend_text_error"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    ColorRoles::setTextColor(m_error, systemColors::red());
    column->addSpacing(12);
    column->addLayout(padded(m_error, 16));

    m_success = new QWidget(this);
    m_success->setObjectName(QStringLiteral("addFriend_text_success"));
    auto* successLine = new QHBoxLayout(m_success);
    // The 12 pixels above the line lie inside the widget, so they vanish with it while sync keeps
    // it hidden; spacing added to the column would stay.
    successLine->setContentsMargins(0, 12, 0, 0);
    successLine->setSpacing(6);
    auto* check = new QLabel(m_success);
    check->setPixmap(
        IconProvider::shared().pixmap("checkmark.circle.fill", systemColors::green(), 16, devicePixelRatioF()));
    auto* sent = makePlainLabel(QStringLiteral("Friend request sent!"), 14, QFont::Medium, m_success);
    ColorRoles::setTextColor(sent, systemColors::green());
    successLine->addStretch(1);
    successLine->addWidget(check);
    successLine->addWidget(sent);
    successLine->addStretch(1);
    column->addWidget(m_success);

    m_send = identified(new QPushButton(this), QStringLiteral("addFriend_button_sendRequest"));
    // A dialog's push buttons are auto-default, which would let Return in the field press this
    // button as well as emit returnPressed. With it off, Return reaches sendRequest by the signal
    // alone.
    m_send->setAutoDefault(false);
    m_send->setCursor(Qt::PointingHandCursor);
    // The 16-pixel text with 14 pixels above and below it makes 44.
    m_send->setMinimumHeight(16 + 2 * 14);
    m_send->setFont(pixelFont(m_send->font(), 16, QFont::DemiBold));
    // The spinner is a child of the button, centred by the button's own layout, so it stands where
    // the words were once sync empties them.
    auto* spinnerLine = new QHBoxLayout(m_send);
    spinnerLine->setContentsMargins(0, 0, 0, 0);
    m_spinner = new BusySpinner(Qt::white, 16, m_send);
    spinnerLine->addWidget(m_spinner, 0, Qt::AlignCenter);
    column->addSpacing(12);
    column->addLayout(padded(m_send, 20));

    m_hint = makePlainLabel(QString(), 12, QFont::Normal, this);
    m_hint->setObjectName(QStringLiteral("addFriend_text_hint"));
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    column->addSpacing(24);
    column->addLayout(padded(m_hint, 32));
    column->addStretch(1);

    connect(m_bar->cancelButton(), &QPushButton::clicked, this, &QDialog::reject);
    connect(m_send, &QPushButton::clicked, this, &AddFriendView::sendRequest);
    // Return does not pass through the button, so its enabled state, which covers both the text's
    // shape and a send under way, is tested by hand.
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (m_send->isEnabled())
            sendRequest();
    });
    connect(m_field, &QLineEdit::textChanged, this, &AddFriendView::sync);
    connect(&m_s.sharing->context, &ShareContext::shareErrorChanged, this, &AddFriendView::syncError);
    // The signals connected above report later changes only, so the first colours, button state,
    // hint and error line are set directly.
    applyColors();
    sync();
    syncError();
}

QPushButton* AddFriendView::cancelButton() const
{
    return m_bar->cancelButton();
}

// Looks for both characters anywhere in the text, in either order: "a.b@c" counts as an address,
// while "ann@home" has no dot and does not.
bool AddFriendView::isEmail(const QString& input)
{
    return input.contains(QLatin1Char('@')) && input.contains(QLatin1Char('.'));
}

// Six after trimming is the least: " abc123 " passes and "abc12" does not. Barring "@" means that
// isEmail and isCode are never both true; "ann@home" fits neither, so it cannot be sent.
bool AddFriendView::isCode(const QString& input)
{
    const QString trimmed = TextUtil::trimmedWhitespaces(input);
    return TextUtil::graphemeCount(trimmed) >= 6 && !trimmed.contains(QLatin1Char('@'));
}

bool AddFriendView::canSend(const QString& input)
{
    return !TextUtil::trimmedWhitespaces(input).isEmpty() && (isEmail(input) || isCode(input));
}

// Tests the email shape first, as runSend does, so the sentence names the lookup that a send would
// use. Empty text and text of neither shape fall through to the general sentence.
QString AddFriendView::hint(const QString& input)
{
    if (isEmail(input))
        return QStringLiteral("We'll look up their Marrowick account by email.");
    if (isCode(input))
        return QStringLiteral("We'll look up their account by friend code.");
    return QStringLiteral("Enter an email address or 8-character friend code.");
}

void AddFriendView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A widget gets a show event each time it is shown again. Without the flag, a later showing
    // would wipe an error that belongs to this sheet.
    if (m_opened)
        return;
    m_opened = true;
    // A sentence another screen left behind is not this sheet's failure.
    m_s.sharing->context.setShareError(std::nullopt);
    (void)checkDisplayName();
}

// QDialog routes both accept and reject through done, so this covers the Cancel button and the
// delayed close alike. isHidden asks whether syncError hid the label itself; isVisible would also
// be false whenever the sheet is off screen.
void AddFriendView::done(int result)
{
    // The sentence under the field has been read here; a screen behind the
    // sheet need not show it a second time.
    ShareContext& context = m_s.sharing->context;
    if (context.shareError() && !m_error->isHidden())
        context.setShareError(std::nullopt);
    QDialog::done(result);
}

QCoro::Task<> AddFriendView::checkDisplayName()
{
    if (m_checkedDisplayName)
        co_return;
    // Set before the wait, so a second call made while the answer is pending returns at once.
    m_checkedDisplayName = true;
    QPointer<AddFriendView> self(this);
    QCoro::Task<bool> asking = m_s.sharing->profile.needsDisplayName();
    const bool needed = co_await std::move(asking);
    // If the sheet went away during the wait, its members, the services among them, are gone too.
    // That is why everything below is reached through self.
    if (!self || !needed)
        co_return;
    // The prompt's outcome changes nothing here: sending never waits for it.
    auto* prompt = new DisplayNamePrompt(self->m_s.sharing->profile, self->m_s.auth, {}, self);
    SheetPresenter& sheets = SheetPresenter::orWindowModal(self->m_s.sheets);
    sheets.presentSheet(prompt, self);
}

// Raises the flag and redraws before the coroutine starts, so the button is already disabled when
// the wait begins and a second call is turned away. The field stays editable, but the request uses
// the text as it was at this moment.
void AddFriendView::sendRequest()
{
    if (m_sending)
        return;
    m_sending = true;
    sync();
    (void)runSend(m_field->text());
}

// The input is taken by value because the coroutine can outlive the call that started it; a
// reference to the caller's temporary string would dangle after the first suspension.
QCoro::Task<> AddFriendView::runSend(QString input)
{
    QPointer<AddFriendView> self(this);
    const SharingParts& sharing = *m_s.sharing;
    // Clears the sentence of an earlier attempt, so that it does not stand under the field while
    // this one runs.
    sharing.context.setShareError(std::nullopt);
    QCoro::Task<bool> sending = isEmail(input) ? sharing.requests.sendFriendRequestByEmail(input)
                                               : sharing.requests.sendFriendRequestByCode(input);
    const bool sent = co_await std::move(sending);
    if (!self)
        co_return;
    // Both flags are settled before clear, which emits textChanged and so runs sync at once. The
    // emptied field then keeps the button disabled until something new is typed, so a stray click
    // before the sheet closes sends nothing.
    self->m_sending = false;
    if (sent) {
        self->m_showSuccess = true;
        self->m_field->clear();
        DelayScheduler& scheduler = DelayScheduler::orEventLoop(self->m_s.scheduler);
        AddFriendView* sheet = self;
        scheduler.after(kCloseDelayMs, sheet, [sheet] { sheet->accept(); });
    }
    // After a failure the text is kept for another try and nothing else has run sync yet, so this
    // call brings the button and its words back.
    self->sync();
}

void AddFriendView::sync()
{
    const QString input = m_field->text();
    const bool enabled = canSend(input) && !m_sending;
    m_send->setEnabled(enabled);
    m_send->setText(m_sending ? QString() : QStringLiteral("Send Request"));
    // While it spins it shows no words; it is still heard.
    m_send->setAccessibleName(m_sending ? QStringLiteral("Sending Request") : QString());
    m_spinner->setVisible(m_sending);
    // HexArgb carries the opacity into the style sheet: 0.4 becomes 0x66, giving a colour of the
    // form #66rrggbb. The fill fades both for text that cannot be sent and during a send, since
    // either disables the button.
    QColor fill = AppearanceColors::of(this).accent;
    if (!enabled)
        fill.setAlphaF(0.4f);
    // The rounded fill of one button per sheet: a style sheet is cheap here.
    m_send->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 12px; }")
            .arg(fill.name(QColor::HexArgb)));
    m_success->setVisible(m_showSuccess);
    m_hint->setText(hint(input));
}

// Hiding the label matters beyond its looks: done reads that state to tell whether the sentence
// was on display.
void AddFriendView::syncError()
{
    const auto& sentence = m_s.sharing->context.shareError();
    m_error->setText(sentence.value_or(QString()));
    m_error->setVisible(sentence.has_value());
}

bool AddFriendView::event(QEvent* event)
{
    // sync must follow the new colours because the button's fill is written into a style sheet
    // there and would otherwise keep the old accent.
    if (event->type() == environmentChangeEventType()) {
        applyColors();
        sync();
    }
    return QDialog::event(event);
}

void AddFriendView::applyColors()
{
    const AppearanceColors c = AppearanceColors::of(this);
    const AppearanceMode mode = environmentAppearanceMode(this);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, c.sheetBackground);
    pal.setColor(QPalette::WindowText, c.primaryText);
    setPalette(pal);
    m_symbol->setPixmap(IconProvider::shared().pixmap("person.badge.plus", c.emphasis, 40, devicePixelRatioF()));
    ColorRoles::setTextColor(m_title, c.primaryText);
    ColorRoles::setTextColor(m_explanation, c.secondaryText);
    ColorRoles::setTextColor(m_bar->cancelButton(), c.secondaryText);
    ColorRoles::setTextColor(m_hint, c.mutedText);
    // A thin veil over the sheet's own colour: black at alpha 13 in light mode (0.05 * 255 =
    // 12.75, rounded), otherwise white at alpha 26 (25.5, rounded).
    const QColor fieldFill = mode == AppearanceMode::light ? QColor(0, 0, 0, qRound(0.05 * 255))
                                                           : QColor(255, 255, 255, qRound(0.10 * 255));
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: none; border-radius: 12px; "
                                          "padding: 8px 10px; }")
                               .arg(fieldFill.name(QColor::HexArgb), c.primaryText.name(QColor::HexArgb)));
    // The style sheet colours the typed text; the placeholder has a palette role of its own.
    QPalette fp = m_field->palette();
    fp.setColor(QPalette::PlaceholderText, c.mutedText);
    m_field->setPalette(fp);
}

} // namespace mk
