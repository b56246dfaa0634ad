/*
 * Builds the sign-in page once, with the widgets for its different phases, inside a scroll area: a
 * header, a middle group and footer links. setPhase then shows, hides and retexts what already
 * exists, so one phase can follow another in any order. The constructor enters the ready phase as
 * its last step, because setPhase touches widgets from all over the page. Presses on the provider
 * buttons, Cancel, Retry and the footer links leave as signals and do not change the phase
 * themselves. Colours are worked out during construction from the style in the content.
 */
#include "ui/signin/CorvaneSignInScreen.h"

#include "ui/components/BusySpinner.h"
#include "ui/components/IconProvider.h"
#include "ui/components/Identifier.h"
#include "ui/components/PixelFont.h"
#include "ui/signin/CorvaneProviderButtons.h"
#include "ui/theme/CssRgba.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace mk {

namespace {

// Plain text format matters here: names and messages come from outside this function, and angle
// brackets in them are shown as they are and not read as markup.
QLabel* textLabel(const QString& text, const QFont& f, const QColor& color, QWidget* parent, bool wrap = false)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(f);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(wrap);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(cssRgba(color)));
    return label;
}

// The app icon clipped to a rounded square.
class RoundedIcon : public QWidget {
public:
    RoundedIcon(QIcon icon, QWidget* parent) : QWidget(parent), m_icon(std::move(icon)) { setFixedSize(96, 96); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 22, 22);
        p.setClipPath(clip);
        // Asks for the pixmap at each paint with the current device ratio, so the icon stays sharp
        // after a move to another screen. At ratio 2 the request is for 192 by 192 pixels, drawn
        // into 96 by 96 units.
        p.drawPixmap(rect(), m_icon.pixmap(QSize(96, 96), devicePixelRatioF()));
    }

private:
    QIcon m_icon;
};

// The offline card: an outline, no fill.
class OutlinedCard : public QWidget {
public:
    OutlinedCard(QColor border, QWidget* parent) : QWidget(parent), m_border(std::move(border)) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_border, 1));
        // No brush is set, so the inside stays clear. The inset of half a unit keeps the line, 1
        // wide, from being cut at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }

private:
    QColor m_border;
};

} // namespace

// The name is filled in after translation, so a translation can place it wherever its grammar
// needs it.
QString CorvaneSignInScreen::busyLine(const QString& appName)
{
    return QCoreApplication::translate("CorvaneSignInScreen", "Signing in to %1\u2026").arg(appName);
}

QColor CorvaneSignInScreen::secondary() const
{
    QColor c = m_content.style.isDark() ? QColor(Qt::white) : QColor::fromRgbF(0.10, 0.10, 0.12);
    c.setAlphaF(0.6);
    return c;
}

CorvaneSignInScreen::CorvaneSignInScreen(Content content, QWidget* parent)
    : QScrollArea(parent), m_content(std::move(content))
{
    // Reads m_content and not the parameter, which has been moved from by now.
    const bool dark = m_content.style.isDark();
    const QColor title = dark ? QColor::fromRgbF(0.96, 0.95, 1.00) : QColor::fromRgbF(0.10, 0.10, 0.12);
    const QColor errorColor = dark ? QColor::fromRgbF(1.00, 0.45, 0.42) : QColor::fromRgbF(0.75, 0.18, 0.16);
    const QColor second = secondary();

    setFrameShape(QFrame::NoFrame);
    // The column follows the viewport's width and grows taller than the viewport only when its
    // content needs it. With the horizontal bar off, the page scrolls only vertically.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    viewport()->setAutoFillBackground(false);

    auto* column = new QWidget;
    column->setAttribute(Qt::WA_TranslucentBackground);
    column->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(column);
    outer->setContentsMargins(32, 32, 32, 32);
    outer->setSpacing(0);
    // The top space grows with the window, from 24 to at most 96.
    auto* top = new QWidget(column);
    // A widget and not a spacer item, since QSpacerItem has no maximum height. Once this space has
    // reached 96, further height goes to the expanding spacer above the footer.
    top->setMinimumHeight(24);
    top->setMaximumHeight(96);
    top->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    top->setAttribute(Qt::WA_TransparentForMouseEvents);
    outer->addWidget(top);

    // Header.
    auto* header = new QVBoxLayout;
    header->setSpacing(14);
    // Without an icon nothing is added, so the header starts at the name with no gap above it.
    if (!m_content.appIcon.isNull())
        header->addWidget(new RoundedIcon(m_content.appIcon, column), 0, Qt::AlignHCenter);
    auto* name = textLabel(m_content.appName, pixelFont(28, QFont::Bold), title, column);
    name->setAccessibleName(m_content.appName);
    header->addWidget(name);
    auto* valueProp = textLabel(m_content.valueProp, pixelFont(15), second, column, true);
    header->addWidget(valueProp);

    // Middle group, at most 360 wide.
    auto* middle = new QWidget(column);
    middle->setMaximumWidth(360);
    middle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* middleLayout = new QVBoxLayout(middle);
    middleLayout->setContentsMargins(0, 0, 0, 0);
    middleLayout->setSpacing(0);

    // Error line, buttons, busy row and the address block share this container, so setPhase can
    // hide them together when offline. Each child keeps its own shown or hidden state meanwhile.
    m_providerGroup = new QWidget(middle);
    auto* group = new QVBoxLayout(m_providerGroup);
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(14);
    m_error = textLabel(QString(), pixelFont(13, QFont::Medium), errorColor, m_providerGroup, true);
    m_error->hide();
    group->addWidget(m_error);
    m_buttons = new CorvaneProviderButtons(m_content.style, m_providerGroup);
    group->addWidget(m_buttons);
    m_busyRow = new QWidget(m_providerGroup);
    auto* busy = new QHBoxLayout(m_busyRow);
    busy->setContentsMargins(0, 2, 0, 0);
    busy->setSpacing(8);
    busy->addStretch();
    m_spinner = new BusySpinner(second, 14, m_busyRow);
    busy->addWidget(m_spinner);
    auto* busyText = textLabel(busyLine(m_content.appName), pixelFont(13), second, m_busyRow);
    busy->addWidget(busyText);
    busy->addStretch();
    // Heard once, through its text; the row itself stays silent.
    m_busyRow->hide();
    group->addWidget(m_busyRow);

    // A sign-in whose browser did not open: the address to open by hand.
    m_noBrowser = new QWidget(m_providerGroup);
    auto* noBrowser = new QVBoxLayout(m_noBrowser);
    noBrowser->setContentsMargins(0, 0, 0, 0);
    noBrowser->setSpacing(8);
    auto* noBrowserText = textLabel(kNoBrowserMessage, pixelFont(13, QFont::Medium), errorColor, m_noBrowser, true);
    noBrowserText->setAccessibleName(kNoBrowserMessage);
    noBrowser->addWidget(noBrowserText);
    m_address = new QLineEdit(m_noBrowser);
    // A read-only field, unlike a plain label, lets the user select part of the address and scroll
    // along a long one.
    m_address->setReadOnly(true);
    m_address->setFont(pixelFont(12));
    // Heard as what it holds: the address to open by hand.
    identified(m_address, QStringLiteral("signIn_field_browserAddress"), kAddressFieldName);
    QColor fieldBorder = second;
    // Takes half of the secondary colour's alpha: 0.6 × 0.5 = 0.3.
    fieldBorder.setAlphaF(second.alphaF() * 0.5);
    m_address->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: transparent; border: 1px solid %2; "
                                            "border-radius: 8px; padding: 6px 8px; }")
                                 .arg(cssRgba(title), cssRgba(fieldBorder)));
    noBrowser->addWidget(m_address);
    m_copyAddress = new QPushButton(kCopyAddress, m_noBrowser);
    // Heard by its text, "Copy Address" and then "Copied".
    identified(m_copyAddress, QStringLiteral("signIn_button_copyBrowserAddress"));
    m_copyAddress->setFont(pixelFont(13, QFont::DemiBold));
    m_copyAddress->setCursor(Qt::PointingHandCursor);
    m_copyAddress->setMinimumHeight(36);
    m_copyAddress->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2; "
                       "border-radius: 10px; padding: 0 16px; }")
            .arg(cssRgba(title), cssRgba(fieldBorder)));
    noBrowser->addWidget(m_copyAddress, 0, Qt::AlignHCenter);
    // The button keeps its "copied" text after a press; setPhase puts the first text back when the
    // address changes.
    connect(m_copyAddress, &QPushButton::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(m_address->text());
        m_copyAddress->setText(kAddressCopied);
    });
    m_noBrowser->hide();
    group->addWidget(m_noBrowser);
    middleLayout->addWidget(m_providerGroup);

    QColor border = second;
    // The card's outline is fainter than the field's: 0.6 × 0.35 = 0.21.
    border.setAlphaF(second.alphaF() * 0.35);
    m_offlineCard = new OutlinedCard(border, middle);
    auto* card = new QVBoxLayout(m_offlineCard);
    card->setContentsMargins(20, 20, 20, 20);
    card->setSpacing(12);
    auto* wifi = new QLabel(m_offlineCard);
    wifi->setPixmap(IconProvider::shared().pixmap(u"wifi.slash", second, 26, devicePixelRatioF()));
    wifi->setAlignment(Qt::AlignHCenter);
    wifi->setStyleSheet(QStringLiteral("background: transparent;"));
    card->addWidget(wifi);
    card->addWidget(textLabel(kOfflineTitle, pixelFont(16, QFont::DemiBold), title, m_offlineCard));
    card->addWidget(textLabel(tr("Check your connection and try again."), pixelFont(13), second, m_offlineCard, true));
    card->addSpacing(4);
    auto* retry = new QPushButton(tr("Retry"), m_offlineCard);
    retry->setAccessibleName(kRetry);
    retry->setFont(pixelFont(14, QFont::DemiBold));
    retry->setMinimumHeight(44);
    retry->setCursor(Qt::PointingHandCursor);
    retry->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 12px; }")
                             .arg(cssRgba(dark ? QColor(Qt::white) : QColor::fromRgbF(0.12, 0.10, 0.08)),
                                  cssRgba(m_content.style.accent)));
    card->addWidget(retry);
    m_offlineCard->hide();
    middleLayout->addWidget(m_offlineCard);

    auto* block = new QVBoxLayout;
    block->setSpacing(36);
    block->addLayout(header);
    // Full width up to 360, centred.
    auto* middleRow = new QHBoxLayout;
    // With stretches of 1, 100 and 1 the group gets nearly the whole of a narrow row, about 314 of
    // 320. In a wide row it stops at 360 and the two sides share the rest.
    middleRow->addStretch(1);
    middleRow->addWidget(middle, 100);
    middleRow->addStretch(1);
    block->addLayout(middleRow);
    outer->addLayout(block);
    outer->addSpacerItem(new QSpacerItem(0, 24, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // Footer.
    auto* footer = new QHBoxLayout;
    footer->setSpacing(6);
    footer->addStretch();
    const QString linkCss = QStringLiteral(
                                "QPushButton { color: %1; background: transparent; border: none; padding: 0; }")
                                .arg(cssRgba(second));
    for (const auto& [text, url] : {std::pair{tr("Privacy Policy"), m_content.privacyURL},
                                    std::pair{tr("Terms of Service"), m_content.termsURL}}) {
        auto* link = new QPushButton(text, column);
        link->setFlat(true);
        link->setFont(pixelFont(12));
        link->setAccessibleName(text);
        link->setCursor(Qt::PointingHandCursor);
        link->setStyleSheet(linkCss);
        // The lambda keeps its own copy of the address, because url refers to an element of a
        // temporary list that is gone once the loop ends.
        connect(link, &QPushButton::clicked, this, [this, target = url] { emit linkActivated(target); });
        footer->addWidget(link);
        if (url == m_content.privacyURL)
            footer->addWidget(textLabel(QStringLiteral("\u00b7"), pixelFont(12), second, column));
    }
    footer->addStretch();
    outer->addLayout(footer);
    setWidget(column);
    // Must come after setWidget, which turns on autoFillBackground for the column; a style sheet
    // with a background turns it off again, so whatever lies behind the page shows through. Having
    // no selector, the rule also reaches the children, whose own style sheets take precedence.
    column->setStyleSheet(QStringLiteral("background: transparent;"));

    connect(m_buttons, &CorvaneProviderButtons::tapped, this, &CorvaneSignInScreen::tapped);
    connect(m_buttons, &CorvaneProviderButtons::cancelPending, this, &CorvaneSignInScreen::cancelTapped);
    connect(retry, &QPushButton::clicked, this, [this] {
        if (m_content.hasRetry)
            emit retryTapped();
    });
    setPhase(Phase::ready());
}

// Sets the phase-dependent parts on each call without looking at the phase before. Going from busy
// to error, for example, unlocks the buttons, hides Cancel and the busy row, empties the address
// and shows the message above the buttons.
void CorvaneSignInScreen::setPhase(const Phase& phase)
{
    m_phase = phase;
    const bool offline = phase.kind == Phase::Kind::offline;
    const bool busy = phase.kind == Phase::Kind::busy;
    m_offlineCard->setVisible(offline);
    m_providerGroup->setVisible(!offline);
    m_error->setVisible(phase.kind == Phase::Kind::error);
    m_error->setText(phase.message);
    m_error->setAccessibleName(phase.message);
    m_buttons->setBusy(busy, busy && m_content.hasCancel);
    m_busyRow->setVisible(busy);
    // Outside the busy phase the address counts as empty, and an empty URL also gives an empty
    // string; either way the block for opening it by hand stays hidden.
    const QString address = busy ? phase.browserAddress.toString(QUrl::FullyEncoded) : QString();
    // Only a different address touches the field, so a repeated busy phase with the same one keeps
    // the user's selection and the "copied" text. For a new address the cursor goes to 0, so that
    // a long one shows its beginning and not its end.
    if (address != m_address->text()) {
        m_address->setText(address);
        m_address->setCursorPosition(0);
        m_copyAddress->setText(kCopyAddress);
    }
    m_noBrowser->setVisible(!address.isEmpty());
}

} // namespace mk
