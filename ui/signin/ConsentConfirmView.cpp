/*
 * Lays out the terms sentence, the opt-in row and the Continue button in one column, around a
 * model that the view owns as a member. Clicks go to the model, its changed signal comes back to
 * refresh, and refresh copies the model's state into the widgets. Colours take a separate path:
 * applyLook reads the theme environment and rewrites style sheets and colours, once during
 * construction and again at each show event. Activated links leave the view as openUrlRequested.
 */
#include "ui/signin/ConsentConfirmView.h"

#include "session/ConsentService.h"
#include "session/CorvaneAccountSession.h"
#include "ui/components/BusySpinner.h"
#include "ui/components/CheckGlyph.h"
#include "ui/components/IconProvider.h"
#include "ui/components/PixelFont.h"
#include "ui/components/ThemedBackground.h"
#include "ui/theme/ColorAlpha.h"
#include "ui/theme/CssRgba.h"
#include "ui/theme/HexColor.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace mk {

namespace {

// The glyph's side is also the least height of the row, and together with the spacing it sets
// where the text starts: 18 + 12 = 30.
constexpr int kBoxSide = 18;
constexpr int kRowSpacing = 12;

} // namespace

ConsentOptInButton::ConsentOptInButton(const QString& text, QWidget* parent) : QAbstractButton(parent)
{
    setText(text);
    setAccessibleName(text);
    // A checkable button flips its own state before clicked is emitted. The model then flips its
    // flag, and refresh writes the same value back.
    setCheckable(true);
    setFont(pixelFont(13));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void ConsentOptInButton::setColors(const QColor& text, const QColor& box, const QColor& tickedBox)
{
    m_text = text;
    m_box = box;
    m_tickedBox = tickedBox;
    update();
}

// Measures the wrapped text in a very tall box, so that only the width limits it. At width 360 the
// text gets 330; at widths under 70 it still gets 40, so the metrics never see a zero or negative
// width. heightForWidth and paintEvent both rely on this rectangle, which keeps the height asked
// for equal to the height drawn.
QRect ConsentOptInButton::textRect(int width) const
{
    const int left = kBoxSide + kRowSpacing;
    const QRect bounds = QFontMetrics(font()).boundingRect(QRect(0, 0, qMax(40, width - left), 10'000),
                                                           Qt::TextWordWrap, text());
    return QRect(left, 0, qMax(40, width - left), qMax(bounds.height(), kBoxSide));
}

int ConsentOptInButton::heightForWidth(int width) const
{
    return textRect(width).height();
}

// 360 is only the preferred width; the layout asks heightForWidth again for the width it really
// gives.
QSize ConsentOptInButton::sizeHint() const
{
    return {360, heightForWidth(360)};
}

// Glyph and text both start at the top, so the box stays beside the first line when the sentence
// wraps.
void ConsentOptInButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    IconProvider::shared().paint(p, QRectF(0, 0, kBoxSide, kBoxSide),
                                 isChecked() ? u"checkmark.square.fill" : u"square", isChecked() ? m_tickedBox : m_box);
    p.setPen(m_text);
    p.setFont(font());
    p.drawText(textRect(width()), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text());
}

// The two addresses are taken from the session before the body runs, because applyLook, called at
// its end, puts them into the terms text.
ConsentConfirmView::ConsentConfirmView(CorvaneAccountSession& session, const QLocale& locale, QWidget* parent)
    : QWidget(parent),
      m_model(session, locale),
      m_termsURL(session.endpoints().termsURL()),
      m_privacyURL(session.endpoints().appPrivacyURL())
{
    ThemedBackground::apply(this);

    auto* column = new QWidget(this);
    column->setMaximumWidth(460);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(28, 0, 28, 0);
    stack->setSpacing(24);
    stack->addSpacerItem(new QSpacerItem(0, 32, QSizePolicy::Minimum, QSizePolicy::Expanding));

    m_check = new CheckIcon(Qt::white, 64, column);
    stack->addWidget(m_check, 0, Qt::AlignHCenter);

    m_title = new QLabel(QCoreApplication::translate("ConsentConfirmView", "Finish creating your account"), column);
    m_title->setFont(pixelFont(28, QFont::Bold));
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setWordWrap(true);
    m_title->setTextFormat(Qt::PlainText);
    stack->addWidget(m_title);

    m_terms = new QLabel(column);
    m_terms->setFont(pixelFont(13));
    m_terms->setAlignment(Qt::AlignHCenter);
    m_terms->setWordWrap(true);
    m_terms->setTextFormat(Qt::RichText);
    // These flags make the links work by mouse and keyboard. Opening external links is left off,
    // so QLabel emits linkActivated instead of opening a browser itself.
    m_terms->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    m_terms->setAccessibleName(ConsentService::kVerbatimText);
    connect(m_terms, &QLabel::linkActivated, this, [this](const QString& link) { emit openUrlRequested(QUrl(link)); });
    stack->addWidget(m_terms);

    m_optIn = new ConsentOptInButton(ConsentService::kMarketingConsentText, column);
    m_optIn->setContentsMargins(0, 4, 0, 0);
    stack->addWidget(m_optIn);

    m_continue = new QPushButton(column);
    m_continue->setAccessibleName(kContinue);
    m_continue->setMinimumHeight(48);
    m_continue->setCursor(Qt::PointingHandCursor);
    // The button has no text of its own: spinner and words lie in a layout inside it, which is why
    // its accessible name is set by hand.
    auto* label = new QHBoxLayout(m_continue);
    label->setContentsMargins(12, 0, 12, 0);
    label->setSpacing(8);
    label->addStretch();
    m_spinner = new BusySpinner(Qt::white, 14, m_continue);
    m_spinner->hide();
    label->addWidget(m_spinner);
    auto* continueText = new QLabel(QCoreApplication::translate("ConsentConfirmView", "Continue"), m_continue);
    continueText->setFont(pixelFont(13, QFont::DemiBold));
    continueText->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    // Lets mouse events over the words go to the button, so the whole surface reacts as one.
    continueText->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->addWidget(continueText);
    label->addStretch();
    stack->addWidget(m_continue);
    stack->addSpacerItem(new QSpacerItem(0, 32, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addStretch();
    // Only the column has a stretch factor, so it takes the extra width first, up to its 460;
    // beyond that the two empty sides share the rest and keep it centred.
    outer->addWidget(column, 1);
    outer->addStretch();

    connect(m_optIn, &QAbstractButton::clicked, &m_model, &ConsentConfirmModel::toggleMarketing);
    connect(m_continue, &QPushButton::clicked, &m_model, &ConsentConfirmModel::continueTapped);
    connect(&m_model, &ConsentConfirmModel::changed, this, &ConsentConfirmView::refresh);
    // The model emits nothing while it is constructed, so the first look and state are applied by
    // hand.
    applyLook();
    refresh();
}

// Each address is percent-encoded and then HTML-escaped, so a quote or an ampersand cannot break
// the href. Both go into a single arg call on purpose: with two chained calls, a sequence such as
// %20 in the first address could be taken for a placeholder by the second.
QString ConsentConfirmView::termsHtml() const
{
    // Our own fixed sentence; only the two page addresses are inserted.
    return QStringLiteral("By creating an account you agree to the <a href=\"%1\">Terms of Service</a> and "
                          "<a href=\"%2\">Privacy Policy</a>")
        .arg(m_termsURL.toString(QUrl::FullyEncoded).toHtmlEscaped(),
             m_privacyURL.toString(QUrl::FullyEncoded).toHtmlEscaped());
}

// The environment is read again here, as the parent or the theme may have changed since
// construction.
void ConsentConfirmView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    applyLook();
}

void ConsentConfirmView::applyLook()
{
    const AppearanceMode mode = environmentAppearanceMode(this);
    const QColor accent = colorFromHex(mk::palette(environmentTheme(this)).accent);
    const QColor ink = colorFromHex(u"111827");
    const bool light = mode == AppearanceMode::light;
    const QColor titleColor = light ? ink : QColor(Qt::white);
    const QColor termsColor = mode == AppearanceMode::dark     ? withAlpha(Qt::white, 0.7)
                              : mode == AppearanceMode::medium ? withAlpha(Qt::white, 0.8)
                                                               : withAlpha(ink, 0.72);
    const QColor box = mode == AppearanceMode::dark     ? withAlpha(Qt::white, 0.5)
                       : mode == AppearanceMode::medium ? withAlpha(Qt::white, 0.64)
                                                        : withAlpha(ink, 0.5);
    m_check->setColor(accent);
    m_title->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(cssRgba(titleColor)));
    m_terms->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(cssRgba(termsColor)));
    // Links in a rich-text label take their colour from the document and not from the widget's
    // style sheet, so the accent travels in a style block and the text is set anew with it.
    m_terms->setText(QStringLiteral("<style>a { color: %1; text-decoration: none; }</style>").arg(accent.name()) +
                     termsHtml());
    m_optIn->setColors(titleColor, box, accent);
    m_continue->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 10px; }"
                                             "QPushButton:disabled { background: %2; }")
                                  .arg(cssRgba(accent), cssRgba(withAlpha(accent, 0.6))));
}

// setChecked emits toggled but not clicked, so writing the model's state here does not call
// toggleMarketing again.
void ConsentConfirmView::refresh()
{
    m_optIn->setChecked(m_model.marketingChecked());
    m_optIn->setEnabled(!m_model.submitting());
    m_continue->setEnabled(!m_model.submitting());
    m_spinner->setVisible(m_model.submitting());
}

} // namespace mk
