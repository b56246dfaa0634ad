/*
 * Joins the sign-in model to the sign-in screen and paints the backdrop behind it. Taps, cancel
 * and retry go from the screen into the model, and the model's phase changes come back to the
 * screen. Footer links bypass the model and leave through openUrlRequested.
 */
#include "ui/signin/MacSignInScreen.h"

#include "session/CorvaneAccountSession.h"
#include "ui/components/AfterShow.h"
#include "ui/signin/CorvaneSignInScreen.h"
#include "ui/theme/HexColor.h"

#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>

namespace mk {

MacSignInScreen::MacSignInScreen(CorvaneAccountSession& session, QIcon logo, SignInScreenModel::Analytics analytics,
                                 QWidget* parent)
    : QWidget(parent), m_model(session, std::move(analytics))
{
    // Qt does not erase the background with this set, so paintEvent() has to cover the whole rect
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    CorvaneSignInScreen::Content content;
    content.appIcon = std::move(logo);
    content.appName = kAppName;
    content.valueProp = kValueProp;
    content.style = CorvaneProviderButtonStyle::dark(colorFromHex(u"3B6EF0"));
    // Both footer addresses are read from the session once, here; later endpoint changes would not
    // reach the screen.
    content.privacyURL = session.endpoints().privacyURL();
    content.termsURL = session.endpoints().termsURL();
    content.hasCancel = true;
    content.hasRetry = true;
    m_screen = new CorvaneSignInScreen(content, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_screen);

    connect(&m_model, &SignInScreenModel::phaseChanged, m_screen, &CorvaneSignInScreen::setPhase);
    // Each tap runs on its own; the model ignores taps while busy.
    connect(m_screen, &CorvaneSignInScreen::tapped, this,
            [this](OAuthProviderHint provider) { (void)m_model.handle(provider); });
    connect(m_screen, &CorvaneSignInScreen::cancelTapped, &m_model, &SignInScreenModel::cancel);
    connect(m_screen, &CorvaneSignInScreen::retryTapped, &m_model, &SignInScreenModel::retry);
    connect(m_screen, &CorvaneSignInScreen::linkActivated, this, &MacSignInScreen::openUrlRequested);
}

void MacSignInScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Every show comes through here, including a return after hiding; the model's own flag limits
    // the events to the first.
    runAfterShow(this, [this] { m_model.appeared(); });
}

void MacSignInScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), colorFromHex(u"080C16"));
    // Fades to the same colour at zero alpha, so the tint does not shift on the way out. Past the
    // 620-pixel radius the transparent end stop continues, leaving the base fill as it is.
    const auto glow = [&](QPointF centre, QColor color, qreal opacity) {
        QRadialGradient gradient(centre, 620);
        color.setAlphaF(opacity);
        gradient.setColorAt(0, color);
        color.setAlphaF(0);
        gradient.setColorAt(1, color);
        p.fillRect(rect(), gradient);
    };
    glow(QPointF(0, 0), colorFromHex(u"3B6EF0"), 0.18);
    glow(QPointF(width(), height()), colorFromHex(u"34D399"), 0.13);
}

} // namespace mk
