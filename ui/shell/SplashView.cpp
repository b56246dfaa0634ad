#include "ui/shell/SplashView.h"

#include "ui/components/PixelFont.h"
#include "ui/shell/MacAppIcon.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QVBoxLayout>

namespace mk {

namespace {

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
    layout->addStretch();
}

} // namespace mk
