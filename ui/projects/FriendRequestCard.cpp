/*
 * Builds a card that names the sender of a request and offers two buttons, which a spinner
 * replaces while processing is set. The card decides nothing itself: clicks leave as its own
 * signals, and the owner calls setProcessing to swap buttons and spinner. Colours are set in one
 * place, applyColors, which runs at the end of construction and again on an environment change
 * event.
 */
#include "ui/projects/FriendRequestCard.h"

#include "ui/components/BusySpinner.h"
#include "ui/components/ColorRoles.h"
#include "ui/components/IconProvider.h"
#include "ui/components/Identifier.h"
#include "ui/components/PixelFont.h"
#include "ui/theme/HexColor.h"
#include "ui/theme/ThemeEnvironment.h"
#include "ui/theme/ThemePalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace mk {

namespace {

// Writes a colour in style sheet notation with alpha as a fraction: opaque red becomes
// rgba(255,0,0,1).
QString rgba(const QColor& c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

// Without a border the rule reads border:none. One arg call fills in the three texts together, and
// the second puts the weight into the remaining %4.
QString pillStyle(const QColor& fill, const QColor& text, std::optional<QColor> border, int weight)
{
    return QStringLiteral("QPushButton{background:%1;color:%2;border:%3;border-radius:8px;padding:8px 20px;"
                          "font-size:14px;font-weight:%4;}")
        .arg(rgba(fill), rgba(text), border ? QStringLiteral("1px solid ") + rgba(*border) : QStringLiteral("none"))
        .arg(weight);
}

} // namespace

FriendRequestCard::FriendRequestCard(const FriendRequest& request, QWidget* parent)
    : ProjectCard(parent), m_request(request)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_icon = new QLabel(this);
    m_header = new QLabel(QStringLiteral("Friend Request"), this);
    m_header->setFont(pixelFont(m_header->font(), 14, QFont::DemiBold));
    header->addWidget(m_icon);
    header->addWidget(m_header);
    header->addStretch();
    column->addLayout(header);

    m_message = new QLabel(this);
    // The message contains the sender's display name; as plain text, any markup in that name shows
    // as typed instead of being rendered.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    QFont messageFont = m_message->font();
    messageFont.setPixelSize(14);
    m_message->setFont(messageFont);
    column->addWidget(m_message);

    // Both buttons share one holder, so setProcessing hides or shows them and their row in one
    // call.
    m_buttons = new QWidget(this);
    auto* row = new QHBoxLayout(m_buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_accept = identified(new QPushButton(QStringLiteral("Accept"), m_buttons),
                          QStringLiteral("projects_button_acceptFriendRequest"));
    m_decline = identified(new QPushButton(QStringLiteral("Decline"), m_buttons),
                           QStringLiteral("projects_button_declineFriendRequest"));
    for (QPushButton* b : {m_accept, m_decline})
        b->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_accept);
    row->addWidget(m_decline);
    row->addStretch();
    column->addWidget(m_buttons);

    // White lasts only until applyColors sets the accent mark colour at the end of construction.
    m_spinner = new BusySpinner(Qt::white, 18, this);
    m_spinner->setContentsMargins(0, 4, 0, 4);
    m_spinner->hide();
    column->addWidget(m_spinner);

    connect(m_accept, &QPushButton::clicked, this, &FriendRequestCard::acceptClicked);
    connect(m_decline, &QPushButton::clicked, this, &FriendRequestCard::declineClicked);
    // Both calls come last because they use the widgets above without null checks: setRequest the
    // message label, applyColors the icon, labels, buttons and spinner.
    setRequest(request);
    applyColors();
}

void FriendRequestCard::setRequest(const FriendRequest& request)
{
    m_request = request;
    m_message->setText(request.fromDisplayName + QStringLiteral(" wants to be your friend"));
}

void FriendRequestCard::setProcessing(bool processing)
{
    m_processing = processing;
    m_buttons->setVisible(!processing);
    m_spinner->setVisible(processing);
}

bool FriendRequestCard::event(QEvent* e)
{
    // The event still goes on to the base class after the card has recoloured itself.
    if (e->type() == environmentChangeEventType())
        applyColors();
    return ProjectCard::event(e);
}

void FriendRequestCard::applyColors()
{
    const ColorRoles roles = ColorRoles::of(this);
    setColors(roles.accent(0.08), roles.accent(0.2));
    m_icon->setPixmap(IconProvider::shared().pixmap(u"person.badge.plus", roles.accentMark(), 18, devicePixelRatioF()));
    ColorRoles::setTextColor(m_header, roles.primaryText());
    ColorRoles::setTextColor(m_message, roles.quietText());
    // The label colour is worked out from the theme's accent, so the text on Accept changes
    // together with its fill.
    const QString accentHex = QString(mk::palette(roles.theme()).accent);
    const QColor acceptText = colorFromHex(preferredForegroundHex(accentHex));
    m_accept->setStyleSheet(pillStyle(roles.accent(), acceptText, std::nullopt, 600));
    m_decline->setStyleSheet(pillStyle(roles.cardFill(), roles.quietText(), roles.cardBorder(), 500));
    m_spinner->setColor(roles.accentMark());
}

} // namespace mk
