/*
 * Builds a static column of logo, texts and links from the given services and a table of link
 * entries. Each link button carries its path as a property; a click passes the button to
 * destination(), which combines that path with the website from the services, and the result goes
 * to the desktop to open. Nothing is refreshed after construction.
 */
#include "ui/settings/AboutSettingsTab.h"

#include "platform/Desktop.h"
#include "ui/components/Identifier.h"
#include "ui/settings/SettingsLook.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace mk {

namespace {

// An empty path stands for the website itself, an empty identifier for a button that gets none.
struct AboutLink {
    const char* title;
    const char* pathAndQuery;
    const char* identifier;
};

// The table's order is both the order on screen and that of links().
constexpr AboutLink kLinks[] = {
    {"Visit Website", "", "settings_link_visitWebsite"},
    {"Send Feedback", "/contact?app=marrowick&platform=mac", "settings_link_sendFeedback"},
    {"Privacy Policy", "/privacy/marrowick", ""},
    {"Terms of Service", "/terms/marrowick", ""},
};

// The logo with its corners rounded at 16 of 72.
QPixmap roundedLogo(const QImage& artwork)
{
    // 144 pixels at a ratio of 2 make 72 logical units, so the painter below works in 0 to 72 and
    // the radius of 16 covers 32 pixels. The ratio must be set before the painter starts.
    QPixmap logo(144, 144);
    logo.setDevicePixelRatio(2.0);
    // A new pixmap's contents are undefined, and the clip leaves the corners unpainted.
    logo.fill(Qt::transparent);
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, 72, 72), 16, 16);
    p.setClipPath(clip);
    p.drawImage(QRectF(0, 0, 72, 72), artwork);
    return logo;
}

} // namespace

// The argument is moved from here, so the body reads m_services.
AboutSettingsTab::AboutSettingsTab(SettingsServices services, QWidget* parent)
    : QWidget(parent), m_services(resolved(std::move(services)))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(12);

    auto* logo = new QLabel(this);
    logo->setFixedSize(72, 72);
    logo->setPixmap(roundedLogo(appIconArtwork(m_services.appIcon, AppTheme::stellar, false, 144)));
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addWidget(settingsLook::text(QStringLiteral("Marrowick"), 24, QFont::Bold, this), 0, Qt::AlignHCenter);
    m_version = settingsLook::secondary(QStringLiteral("Version ") + shownVersion(m_services.version),
                                        settingsLook::kFootnote, this);
    m_version->setWordWrap(false);
    column->addWidget(m_version, 0, Qt::AlignHCenter);
    QLabel* byline = settingsLook::secondary(
        QStringLiteral("By Corvane Studios. Focused planning for people working together."), settingsLook::kFootnote,
        this);
    byline->setAlignment(Qt::AlignHCenter);
    byline->setContentsMargins(24, 0, 24, 0);
    column->addWidget(byline);
    QFrame* line = settingsLook::divider(this);
    line->setFixedWidth(220);
    column->addWidget(line, 0, Qt::AlignHCenter);

    for (const AboutLink& entry : kLinks) {
        QPushButton* link = settingsLook::link(QString::fromUtf8(entry.title), settingsLook::kBody, this);
        // The first character of an empty C string is the terminator, which ends the test as
        // false.
        if (*entry.identifier)
            identified(link, QString::fromUtf8(entry.identifier));
        link->setProperty("pathAndQuery", QString::fromUtf8(entry.pathAndQuery));
        connect(link, &QPushButton::clicked, this, [this, link] {
            const QUrl url = destination(link);
            // A path resolved against an empty website would be a valid URL without a scheme, so
            // validity alone isn't enough.
            if (url.isValid() && !url.scheme().isEmpty())
                m_services.desktop->openUrl(url);
        });
        m_links.append(link);
        column->addWidget(link, 0, Qt::AlignHCenter);
    }
    column->addStretch();
}

// A path with a leading slash replaces the website's whole path and brings its own query, while
// scheme and host stay.
QUrl AboutSettingsTab::destination(QPushButton* link) const
{
    const QString pathAndQuery = link->property("pathAndQuery").toString();
    if (pathAndQuery.isEmpty())
        return m_services.website;
    return m_services.website.resolved(QUrl(pathAndQuery));
}

} // namespace mk
