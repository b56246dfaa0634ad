#include "ui/today/TodayZeroScreen.h"

#include "ui/components/BusySpinner.h"
#include "ui/components/CheckGlyph.h"
#include "ui/components/IconProvider.h"
#include "ui/components/PlainLabel.h"
#include "ui/theme/ThemeEnvironment.h"
#include "ui/today/TodayColors.h"
#include "ui/today/TodayTexts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace mk {

namespace {

// A style sheet, not the palette: the list the screen stands in may style
// its pieces, and a style sheet above would win over a palette here.
void setInk(QLabel* l, const QColor& c)
{
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(cssColor(c)));
}

} // namespace

// m_icon, m_title and m_message have no initial value, so each must be assigned before the
// applyColors() call at the end uses it.
TodayZeroScreen::TodayZeroScreen(bool todayMode, int messageIndex, QWidget* parent)
    : QWidget(parent), m_today(todayMode)
{
    setObjectName(todayMode ? QStringLiteral("today_zeroScreen") : QStringLiteral("inbox_zeroScreen"));
    // The index wraps, so an index equal to kMessageCount picks the first pair again and one above
    // it the second.
    const auto& messages = todayMode ? todayTexts::todayMessages() : todayTexts::inboxMessages();
    const todayTexts::ZeroMessage& pair = messages[size_t(messageIndex % todayTexts::kMessageCount)];

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 0, 16, 0);
    column->setSpacing(16);
    column->addSpacing(40);
    if (todayMode) {
        m_icon = new CheckIcon(Qt::white, 128, this);
    } else {
        // m_icon is a plain QWidget pointer: a CheckIcon in the Today mode, this label otherwise.
        // The label's pixmap is drawn later, in applyColors(), and stands centred in the height of
        // 128.
        auto* tray = new QLabel(this);
        tray->setFixedHeight(128);
        tray->setAlignment(Qt::AlignCenter);
        m_icon = tray;
    }
    column->addWidget(m_icon, 0, Qt::AlignHCenter);

    m_title = makePlainLabel(QString(), 24, QFont::Bold, this);
    m_title->setText(pair.title);
    m_title->setAlignment(Qt::AlignCenter);
    column->addWidget(m_title);
    m_message = makePlainLabel(QString(), 15, QFont::Normal, this);
    m_message->setText(pair.message);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    column->addWidget(m_message);

    if (todayMode) {
        column->addSpacing(12);
        auto* tips = new QVBoxLayout;
        tips->setSpacing(8);
        for (const todayTexts::Tip& tip : todayTexts::tips()) {
            auto* row = new QHBoxLayout;
            row->setSpacing(10);
            auto* icon = new QLabel(this);
            icon->setFixedWidth(20);
            icon->setAlignment(Qt::AlignCenter);
            // The symbol name travels with the label because applyColors() must draw the pixmap
            // anew for every colour change.
            icon->setProperty("symbol", tip.icon);
            auto* text = makePlainLabel(QString(), 13, QFont::Normal, this);
            text->setText(tip.text);
            row->addWidget(icon);
            row->addWidget(text);
            row->addStretch();
            tips->addLayout(row);
            m_tips.append(std::make_pair(icon, text));
        }
        // Stretches on both sides centre the tips as one block while their rows stay aligned at
        // the leading edge.
        auto* center = new QHBoxLayout;
        center->addStretch();
        center->addLayout(tips);
        center->addStretch();
        column->addLayout(center);
    }
    column->addStretch();
    applyColors();
}

QString TodayZeroScreen::title() const
{
    return m_title->text();
}
QString TodayZeroScreen::message() const
{
    return m_message->text();
}

QStringList TodayZeroScreen::tips() const
{
    QStringList out;
    for (const auto& [icon, text] : m_tips)
        out.append(text->text());
    return out;
}

void TodayZeroScreen::applyColors()
{
    const AppearanceMode mode = environmentAppearanceMode(this);
    const TodayColors c = TodayColors::of(environmentTheme(this), mode);
    const QColor white(Qt::white);
    // In light mode both icons take the accent and in medium both are white; in any other mode the
    // check is white and the tray takes the accent.
    const QColor iconColor = m_today ? (mode == AppearanceMode::light ? c.accent : white)
                                     : (mode == AppearanceMode::medium ? white : c.accent);
    if (auto* check = qobject_cast<CheckIcon*>(m_icon))
        check->setColor(iconColor);
    else if (auto* tray = qobject_cast<QLabel*>(m_icon))
        tray->setPixmap(IconProvider::shared().pixmap(u"tray.fill", iconColor, 64, devicePixelRatioF()));
    setInk(m_title, mode == AppearanceMode::medium ? white : c.accent);
    setInk(m_message, c.dimmed);
    const QColor tipIcon = withAlpha(mode == AppearanceMode::medium ? white : c.accent, 0.7);
    for (const auto& [icon, text] : m_tips) {
        icon->setPixmap(
            IconProvider::shared().pixmap(icon->property("symbol").toString(), tipIcon, 13, devicePixelRatioF()));
        setInk(text, c.muted);
    }
}

bool TodayZeroScreen::event(QEvent* event)
{
    // The event is only observed here and still goes on to QWidget.
    if (event->type() == environmentChangeEventType())
        applyColors();
    return QWidget::event(event);
}

// The spinner is white only until applyColors() gives it the accent; m_spinner and m_text must
// both exist by then.
TodayLoadingState::TodayLoadingState(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("today_loading"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(12);
    column->addSpacing(60);
    m_spinner = new BusySpinner(Qt::white, 20, this);
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_text = makePlainLabel(QString(), 14, QFont::Normal, this);
    m_text->setText(QStringLiteral("Loading tasks..."));
    column->addWidget(m_text, 0, Qt::AlignHCenter);
    column->addStretch();
    applyColors();
}

void TodayLoadingState::applyColors()
{
    const TodayColors c = TodayColors::of(environmentTheme(this), environmentAppearanceMode(this));
    m_spinner->setColor(c.accent);
    setInk(m_text, c.muted);
}

bool TodayLoadingState::event(QEvent* event)
{
    if (event->type() == environmentChangeEventType())
        applyColors();
    return QWidget::event(event);
}

} // namespace mk
