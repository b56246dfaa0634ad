/*
 * Builds the loading screen as one centred column, with the explanation label and its button
 * already in place but hidden. offerToGoOn only fills and reveals those two, so it can be called
 * again with other texts. Two signals leave the view: a press on the button is passed on as
 * goOnRequested, and an accepted close event is reported as closed.
 */
#include "ui/shell/SplashView.h"

#include "ui/components/PixelFont.h"
#include "ui/shell/MacAppIcon.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace mk {

namespace {

// Paints at twice the logical size and marks the result with ratio 2 at the end: side 72 gives 144
// by 144 pixels shown as 72 by 72, and radius 16 is drawn as 32. Were the ratio set before
// painting, the painter would count in logical units and the doubled coordinates would overshoot.
QPixmap roundedLogo(int side, qreal radius)
{
    QPixmap logo = MacAppIcon::bundledIcon().pixmap(side * 2);
    QPixmap out(side * 2, side * 2);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, side * 2, side * 2), radius * 2, radius * 2);
    p.setClipPath(clip);
    p.drawPixmap(out.rect(), logo);
    p.end();
    out.setDevicePixelRatio(2.0);
    return out;
}

} // namespace

SplashView::SplashView(const QColor& accent, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("root_splash"));
    // The screen says what it waits for.
    setAccessibleName(QStringLiteral("Loading"));

    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("splash_image_logo"));
    logo->setPixmap(roundedLogo(72, 16));
    logo->setFixedSize(72, 72);

    auto* title = new QLabel(QStringLiteral("Marrowick"), this);
    title->setObjectName(QStringLiteral("splash_text_title"));
    title->setFont(pixelFont(title->font(), 24, QFont::Bold));

    auto* spinner = new QProgressBar(this);
    spinner->setObjectName(QStringLiteral("splash_progress_spinner"));
    spinner->setRange(0, 0); // indeterminate
    spinner->setTextVisible(false);
    spinner->setFixedWidth(120);
    QPalette p = spinner->palette();
    p.setColor(QPalette::Highlight, accent);
    spinner->setPalette(p);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    layout->addStretch();
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addWidget(spinner, 0, Qt::AlignHCenter);

    m_why = new QLabel(this);
    m_why->setObjectName(QStringLiteral("splash_text_waiting"));
    m_why->setTextFormat(Qt::PlainText);
    m_why->setWordWrap(true);
    m_why->setAlignment(Qt::AlignHCenter);
    // Across the splash, not centred in the layout: a label placed by
    // alignment gets the height of its hint, which cuts a wrapped text short.
    m_why->setContentsMargins(56, 0, 56, 0);
    // Hidden widgets take no room in the layout, so until offerToGoOn runs the logo, title and
    // spinner are centred on their own.
    m_why->hide();
    m_goOn = new QPushButton(this);
    m_goOn->setObjectName(QStringLiteral("splash_button_goOn"));
    m_goOn->hide();
    connect(m_goOn, &QPushButton::clicked, this, &SplashView::goOnRequested);
    layout->addWidget(m_why);
    layout->addWidget(m_goOn, 0, Qt::AlignHCenter);
    layout->addStretch();
}

void SplashView::offerToGoOn(const QString& why, const QString& goOn)
{
    m_why->setText(why);
    m_why->show();
    m_goOn->setText(goOn);
    m_goOn->setAccessibleName(goOn);
    m_goOn->show();
    setAccessibleName(why);
}

void SplashView::closeEvent(QCloseEvent* event)
{
    // Qt hides the widget only after this handler returns, so directly connected listeners of
    // closed() run before the splash disappears.
    QWidget::closeEvent(event);
    if (event->isAccepted())
        emit closed();
}

} // namespace mk
