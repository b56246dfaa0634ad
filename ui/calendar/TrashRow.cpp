/*
 * Builds one row with an icon, a title that takes the spare width, and a Restore button that runs
 * the caller's callback. The two constructors differ in their title widget, a plain label for a
 * name or a TaskTitleText for a task, and then share build. applyColors tells the two kinds apart
 * by m_plainTitle. It runs at the end of build and again when the environment changes, since the
 * icon and title keep the colours they were given.
 */
#include "ui/calendar/TrashRow.h"

#include "ui/components/ColorRoles.h"
#include "ui/components/IconProvider.h"
#include "ui/components/InteractiveButtonStyle.h"
#include "ui/components/TaskTitleText.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace mk {

namespace {

// The platform's subheadline and caption text styles.
constexpr int kTitleSize = 11;
constexpr int kCaptionSize = 10;

class RestoreButton : public QAbstractButton {
public:
    explicit RestoreButton(QWidget* parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("history_button_restore"));
        setText(QStringLiteral("Restore"));
        setAccessibleName(text());
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Reached with Tab; a click leaves no focus ring behind.
        setFocusPolicy(Qt::TabFocus);
        InteractiveButtonStyle::apply(this);
    }
    QSize sizeHint() const override
    {
        // Measured with labelFont, as paintEvent draws, so the text fits: 10 pixels of room on
        // each side and 4 above and below.
        const QFontMetrics m(labelFont());
        return {m.horizontalAdvance(text()) + 20, m.height() + 8};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ColorRoles roles = ColorRoles::of(this);
        const QRectF frame = rect();
        painter.setPen(Qt::NoPen);
        painter.setBrush(roles.accent(0.12));
        // A radius of half the height turns the short sides into half circles.
        painter.drawRoundedRect(frame, frame.height() / 2, frame.height() / 2);
        painter.setPen(roles.accentMark());
        painter.setFont(labelFont());
        painter.drawText(rect(), Qt::AlignCenter, text());
        if (hasFocus()) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(roles.accentMark(), 1));
            painter.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), frame.height() / 2, frame.height() / 2);
        }
    }

private:
    QFont labelFont() const
    {
        QFont f = font();
        f.setPixelSize(kCaptionSize);
        f.setWeight(QFont::Medium);
        return f;
    }
};

QFont titleFont(const QFont& base)
{
    QFont f = base;
    f.setPixelSize(kTitleSize);
    return f;
}

} // namespace

TrashRow::TrashRow(const QString& symbol, const QString& name, std::function<void()> onRestore, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_name(name)
{
    m_plainTitle = new QLabel(this);
    // Plain text keeps a name containing something like <b> from being read as markup.
    m_plainTitle->setTextFormat(Qt::PlainText);
    m_plainTitle->setFont(titleFont(font()));
    // Ignored lets the row become narrower than the name, so a long one cannot force its width.
    m_plainTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_plainTitle->setText(name);
    build(m_plainTitle, std::move(onRestore));
}

TrashRow::TrashRow(const MKTask& task, Desktop* desktop, std::function<void()> onRestore, QWidget* parent)
    : QWidget(parent), m_symbol(QStringLiteral("trash")), m_name(task.title)
{
    m_title = new TaskTitleText(desktop, this);
    m_title->setMaximumLines(1);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The title has no text yet; build ends in applyColors, which fills it in, so m_title must be
    // set before this call.
    build(m_title, std::move(onRestore));
}

void TrashRow::build(QWidget* title, std::function<void()> onRestore)
{
    setAccessibleName(m_name);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(16, 16);
    m_restore = new RestoreButton(this);
    // The button's connection owns the callback from here on. It must hold a target, as calling an
    // empty std::function throws.
    connect(m_restore, &QAbstractButton::clicked, this, [onRestore = std::move(onRestore)] { onRestore(); });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(12);
    row->addWidget(m_icon);
    row->addWidget(title, 1);
    row->addWidget(m_restore);
    // Comes last because it uses the icon and the button created above.
    applyColors();
}

QSize TrashRow::sizeHint() const
{
    const int text = QFontMetrics(titleFont(font())).height();
    // The first 16 is the top and bottom margin of 8 each; the tallest of text, icon and button is
    // added. Text of 14 and a button of 22 give 16 + 22 = 38.
    return {200, 16 + std::max({text, 16, m_restore->sizeHint().height()})};
}

bool TrashRow::event(QEvent* event)
{
    if (event->type() == environmentChangeEventType())
        applyColors();
    return QWidget::event(event);
}

void TrashRow::applyColors()
{
    const ColorRoles roles = ColorRoles::of(this);
    // The icon is 16 logical pixels; the ratio goes along so that it can be rendered for the
    // screen's scale.
    const qreal ratio = devicePixelRatioF();
    m_icon->setPixmap(IconProvider::shared().pixmap(m_symbol, roles.secondaryText(), 16, ratio));
    if (m_plainTitle) {
        ColorRoles::setTextColor(m_plainTitle, roles.quietText());
    } else {
        // Text, font and colours are handed over in one call, so a mere colour change passes the
        // name again.
        m_title->setContent(m_name, titleFont(font()), roles.quietText(), roles.accent(), false, true);
    }
    // The button looks up its colours while painting, so a repaint is enough.
    m_restore->update();
}

} // namespace mk
