#include "ui/sharing/FriendsListRows.h"

#include "ui/components/BusySpinner.h"
#include "ui/components/ColorRoles.h"
#include "ui/components/Identifier.h"
#include "ui/components/InitialAvatar.h"
#include "ui/components/PixelFont.h"
#include "ui/components/PlainLabel.h"
#include "ui/components/RoundIconButton.h"
#include "ui/components/SystemColors.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace mk {

namespace {

constexpr int kAvatarSide = 38;

QColor faded(QColor color, qreal opacity)
{
    return ColorRoles::withOpacity(std::move(color), opacity);
}

RoundIconButton* symbolButton(int side, const QString& identifier, QWidget* parent)
{
    auto* b = identified(new RoundIconButton(side, parent), identifier);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

FriendsListRow::FriendsListRow(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);
    m_avatar = new InitialAvatar(kAvatarSide, 14, this);
    row->addWidget(m_avatar, 0, Qt::AlignVCenter);
    m_lines = new QWidget(this);
    auto* lines = new QVBoxLayout(m_lines);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    row->addWidget(m_lines, 1, Qt::AlignVCenter);
    m_trailing = new QWidget(this);
    auto* trailing = new QHBoxLayout(m_trailing);
    trailing->setContentsMargins(0, 0, 0, 0);
    trailing->setSpacing(8);
    row->addWidget(m_trailing, 0, Qt::AlignVCenter);
    m_name = addLine(16, QFont::Medium);
    m_email = addLine(12, QFont::Normal);
}

void FriendsListRow::colorNameLines()
{
    const ColorRoles c = ColorRoles::of(this);
    ColorRoles::setTextColor(m_name, c.primaryText());
    ColorRoles::setTextColor(m_email, c.secondaryText());
}

QLabel* FriendsListRow::addLine(int pixelSize, QFont::Weight weight)
{
    QLabel* line = makePlainLabel(QString(), pixelSize, weight, m_lines);
    line->setTextInteractionFlags(Qt::NoTextInteraction);
    m_lines->layout()->addWidget(line);
    return line;
}

void FriendsListRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(card, ColorRoles::of(this).cardFill());
}

bool FriendsListRow::event(QEvent* event)
{
    if (event->type() == environmentChangeEventType())
        applyColors();
    return QWidget::event(event);
}

// ---- Friend ----

FriendshipRow::FriendshipRow(const Friend& friendRecord, QWidget* parent) : FriendsListRow(parent)
{
    m_since = addLine(11, QFont::Normal);
    m_remove = symbolButton(24, QString(), m_trailing);
    m_trailing->layout()->addWidget(m_remove);
    connect(m_remove, &QAbstractButton::clicked, this, [this] { emit removeClicked(m_friend); });
    setFriend(friendRecord);
    applyColors();
}

QString FriendshipRow::sinceText(const Timestamp& addedAt)
{
    return QLocale().toString(addedAt.toDateTime().toLocalTime().date(), QStringLiteral("MMM d, yyyy"));
}

void FriendshipRow::setFriend(const Friend& friendRecord)
{
    m_friend = friendRecord;
    setObjectName(QStringLiteral("friendsList_row_friend_") + m_friend.id);
    identified(m_remove, QStringLiteral("friendsList_button_removeFriend_") + m_friend.id);
    m_remove->setToolTip(tr("Remove Friend"));
    m_avatar->setName(m_friend.displayName);
    m_name->setText(m_friend.displayName);
    const bool hasEmail = m_friend.email && !m_friend.email->isEmpty();
    m_email->setText(m_friend.email.value_or(QString()));
    m_email->setVisible(hasEmail);
    m_since->setText(tr("Friends since %1").arg(sinceText(m_friend.addedAt)));
}

void FriendshipRow::applyColors()
{
    const ColorRoles c = ColorRoles::of(this);
    m_avatar->setColors(c.accent(0.15), c.accentMark());
    colorNameLines();
    ColorRoles::setTextColor(m_since, c.secondaryText());
    m_remove->setLook(QStringLiteral("xmark.circle.fill"), faded(systemColors::red(), 0.5), 20, Qt::transparent);
    update();
}

// ---- Requests ----

FriendRequestRow::FriendRequestRow(const QColor& spinnerColor, QWidget* parent) : FriendsListRow(parent)
{
    m_spinner = new BusySpinner(spinnerColor, 24, m_trailing);
    m_spinner->hide();
}

void FriendRequestRow::setRequest(const FriendRequest& request)
{
    m_request = request;
    showRequest();
}

bool FriendRequestRow::showBusyFor(const std::optional<QString>& id)
{
    const bool mine = id == m_request.id;
    m_spinner->setVisible(mine);
    return mine;
}

// ---- Received request ----

ReceivedRequestRow::ReceivedRequestRow(const FriendRequest& request, QWidget* parent)
    : FriendRequestRow(systemColors::orange(), parent)
{
    m_accept = symbolButton(28, QString(), m_trailing);
    m_decline = symbolButton(28, QString(), m_trailing);
    m_accept->setToolTip(tr("Accept"));
    m_decline->setToolTip(tr("Decline"));
    m_trailing->layout()->addWidget(m_accept);
    m_trailing->layout()->addWidget(m_decline);
    m_trailing->layout()->addWidget(m_spinner);
    connect(m_accept, &QAbstractButton::clicked, this, [this] { emit acceptClicked(m_request); });
    connect(m_decline, &QAbstractButton::clicked, this, [this] { emit declineClicked(m_request); });
    setRequest(request);
    applyColors();
}

void ReceivedRequestRow::showRequest()
{
    setObjectName(QStringLiteral("friendRequests_row_received_") + m_request.id);
    identified(m_accept, QStringLiteral("friendRequests_button_accept_") + m_request.id);
    identified(m_decline, QStringLiteral("friendRequests_button_decline_") + m_request.id);
    m_avatar->setName(m_request.fromDisplayName);
    m_name->setText(m_request.fromDisplayName);
    m_name->setVisible(!m_request.fromDisplayName.isEmpty());
    m_email->setText(m_request.fromEmail);
}

void ReceivedRequestRow::setProcessingId(const std::optional<QString>& id)
{
    const bool mine = showBusyFor(id);
    m_accept->setVisible(!mine);
    m_decline->setVisible(!mine);
    m_accept->setEnabled(!id);
    m_decline->setEnabled(!id);
}

void ReceivedRequestRow::applyColors()
{
    m_avatar->setColors(faded(systemColors::orange(), 0.15), systemColors::orange());
    colorNameLines();
    m_accept->setLook(QStringLiteral("checkmark.circle.fill"), systemColors::green(), 24, Qt::transparent);
    m_decline->setLook(QStringLiteral("xmark.circle.fill"), faded(systemColors::red(), 0.5), 24, Qt::transparent);
    update();
}

// ---- Sent request ----

SentRequestRow::SentRequestRow(const FriendRequest& request, QWidget* parent)
    : FriendRequestRow(systemColors::red(), parent)
{
    m_pending = addLine(11, QFont::Normal);
    m_pending->setText(tr("Pending"));
    m_cancel = new QPushButton(tr("Cancel"), m_trailing);
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_cancel->setAutoDefault(false);
    m_cancel->setFont(pixelFont(m_cancel->font(), 13, QFont::Medium));
    m_trailing->layout()->addWidget(m_cancel);
    m_trailing->layout()->addWidget(m_spinner);
    connect(m_cancel, &QPushButton::clicked, this, [this] { emit cancelClicked(m_request); });
    setRequest(request);
    applyColors();
}

QString SentRequestRow::avatarInitial() const
{
    return m_avatar->initial();
}

void SentRequestRow::showRequest()
{
    setObjectName(QStringLiteral("friendsList_row_sent_") + m_request.id);
    identified(m_cancel, QStringLiteral("friendsList_button_cancelRequest_") + m_request.id);
    // An empty name still counts as present: only a missing one falls back.
    const QString avatarSource = m_request.toDisplayName.value_or(m_request.toEmail.value_or(QStringLiteral("?")));
    m_avatar->setName(avatarSource);
    m_name->setText(m_request.toDisplayName.value_or(m_request.toEmail.value_or(tr("Unknown"))));
    const bool showEmail = m_request.toEmail && !m_request.toEmail->isEmpty() &&
                           m_request.toEmail != m_request.toDisplayName;
    m_email->setText(m_request.toEmail.value_or(QString()));
    m_email->setVisible(showEmail);
}

void SentRequestRow::setCancellingId(const std::optional<QString>& id)
{
    const bool mine = showBusyFor(id);
    m_cancel->setVisible(!mine);
}

void SentRequestRow::applyColors()
{
    const ColorRoles c = ColorRoles::of(this);
    m_avatar->setColors(c.accent(0.15), c.accentMark());
    colorNameLines();
    ColorRoles::setTextColor(m_pending, systemColors::orange());
    m_cancel->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 8px; "
                                           "padding: 5px 10px; }")
                                .arg(faded(systemColors::red(), 0.8).name(QColor::HexArgb),
                                     faded(systemColors::red(), 0.1).name(QColor::HexArgb)));
    update();
}

} // namespace mk
