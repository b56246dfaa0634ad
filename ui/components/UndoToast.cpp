/*
 * Lays out an icon, a wrapping message and up to two flat buttons on a rounded card, and hands
 * clicks to callbacks the host supplies. setContent swaps in the text and both callbacks together,
 * then decides whether the second button shows. Colours reach the screen by two paths: applyColors
 * pushes them into the child widgets, at construction and on an environment change event, while
 * paintEvent looks them up afresh for the card itself.
 */
#include "ui/components/UndoToast.h"

#include "ui/components/IconProvider.h"
#include "ui/components/PixelFont.h"
#include "ui/theme/ColorAlpha.h"
#include "ui/theme/HexColor.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace mk {

namespace {

constexpr int kRadius = 14;

} // namespace

// queueCount includes the entry being shown, so 3 appends " (2 more)", while 0 and 1 leave the
// message as it is.
QString UndoToast::displayMessage(const QString& message, qsizetype queueCount)
{
    if (queueCount < 2)
        return message;
    return message + QStringLiteral(" (") + QString::number(queueCount - 1) + QStringLiteral(" more)");
}

UndoToast::UndoToast(QWidget* parent)
    : QWidget(parent),
      m_icon(new QLabel(this)),
      m_message(new QLabel(this)),
      m_undoAll(new QPushButton(tr("Undo All"), this)),
      m_undo(new QPushButton(tr("Undo"), this))
{
    auto* row = new QHBoxLayout(this);
    // Room for the drop shadow below the card.
    row->setContentsMargins(16, 12, 16, 12 + 4);
    row->setSpacing(12);
    m_icon->setFixedSize(18, 18);
    // Markup characters in a message stay visible as typed instead of being rendered.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setFont(pixelFont(font(), 14, QFont::Medium));
    m_message->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    for (QPushButton* button : {m_undoAll, m_undo}) {
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(pixelFont(font(), 14, QFont::Bold));
    }
    // Heard by their texts, "Undo" and "Undo All".
    m_undo->setObjectName(kUndoIdentifier);
    m_undoAll->setObjectName(kUndoAllIdentifier);
    // Ctrl+Z undoes what the banner offers, while it shows; a text field
    // with the focus keeps the key for its own typing.
    m_undo->setShortcut(QKeySequence::Undo);
    row->addWidget(m_icon);
    row->addWidget(m_message, 1);
    row->addWidget(m_undoAll);
    row->addWidget(m_undo);
    connect(m_undo, &QPushButton::clicked, this, [this] {
        if (m_onUndo) {
            // Runs from a local copy because the callback may call setContent, which replaces
            // m_onUndo; without the copy the function could be destroyed while still running.
            const auto onUndo = m_onUndo;
            onUndo();
        }
    });
    connect(m_undoAll, &QPushButton::clicked, this, [this] {
        if (m_onUndoAll) {
            const auto onUndoAll = m_onUndoAll;
            onUndoAll();
        }
    });
    m_undoAll->hide();
    applyColors();
}

void UndoToast::setContent(const QString& message, qsizetype queueCount, std::function<void()> onUndo,
                           std::function<void()> onUndoAll)
{
    m_onUndo = std::move(onUndo);
    m_onUndoAll = std::move(onUndoAll);
    const QString text = displayMessage(message, queueCount);
    m_message->setText(text);
    m_message->setAccessibleName(text);
    // Two entries without an onUndoAll, or one entry with it, both keep the button hidden.
    m_undoAll->setVisible(queueCount >= 2 && bool(m_onUndoAll));
    // New text may wrap to a different number of lines, so the parent layout has to ask for the
    // height again.
    updateGeometry();
}

int UndoToast::heightForWidth(int width) const
{
    return layout()->totalHeightForWidth(width);
}

bool UndoToast::event(QEvent* event)
{
    if (event->type() == environmentChangeEventType())
        applyColors();
    return QWidget::event(event);
}

void UndoToast::applyColors()
{
    const AppearanceMode mode = environmentAppearanceMode(this);
    const AppTheme theme = environmentTheme(this);
    const bool light = mode == AppearanceMode::light;
    const QColor emphasis = mode == AppearanceMode::medium ? QColor(Qt::white)
                                                           : colorFromHex(mk::palette(theme).accent);
    const QColor text = light ? colorFromHex(u"111827") : QColor(Qt::white);
    m_icon->setPixmap(
        IconProvider::shared().pixmap(u"arrow.uturn.backward.circle.fill", emphasis, 16, devicePixelRatioF()));
    m_message->setStyleSheet(QStringLiteral("color: %1;").arg(text.name(QColor::HexArgb)));
    m_undo->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; }")
                              .arg(emphasis.name(QColor::HexArgb)));
    // HexArgb carries the alpha into the style sheet; the default colour name leaves it out, and
    // the fade would be lost.
    m_undoAll->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; }")
                                 .arg(scaledAlpha(emphasis, 0.8).name(QColor::HexArgb)));
    update();
}

void UndoToast::paintEvent(QPaintEvent*)
{
    const AppearanceMode mode = environmentAppearanceMode(this);
    const ThemePalette& colours = mk::palette(environmentTheme(this));
    QColor fill = mode == AppearanceMode::dark     ? colorFromHex(colours.darkTop)
                  : mode == AppearanceMode::medium ? colorFromHex(colours.mediumTop)
                                                   : QColor(Qt::white);
    fill.setAlphaF(0.98);
    const QColor outline = mode == AppearanceMode::light
                               ? colorFromHex(u"E5E7EB")
                               : QColor(255, 255, 255, mode == AppearanceMode::dark ? 26 : 46);

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1-wide outline on whole pixels, and the bottom gives up 4
    // more for the shadow: in a widget 60 high the card runs from 0.5 to 55.5.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -4.5);
    // A soft shadow: a few widening, fading outlines 4 points below the card.
    for (int i = 8; i >= 1; i -= 2) {
        QPainterPath shadow;
        // Grows the shape by 4, 3, 2, then 1 on each side, with the corner radius growing alike so
        // the curves stay parallel. Each layer has alpha 10 (0.2 * 255 / 5 = 10.2, cut to an int);
        // where the layers overlap they add up, so the shadow is darkest near the card.
        shadow.addRoundedRect(card.translated(0, 4).adjusted(-i / 2.0, -i / 2.0, i / 2.0, i / 2.0), kRadius + i / 2.0,
                              kRadius + i / 2.0);
        p.fillPath(shadow, QColor(0, 0, 0, int(0.2 * 255 / 5)));
    }
    QPainterPath path;
    path.addRoundedRect(card, kRadius, kRadius);
    p.fillPath(path, fill);
    p.setPen(QPen(scaledAlpha(outline, 0.9), 1));
    p.drawPath(path);
}

} // namespace mk
