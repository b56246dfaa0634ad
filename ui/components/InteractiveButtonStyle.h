#pragma once

#include <QGraphicsEffect>
#include <QObject>
#include <QPointer>

class QAbstractButton;
class QVariantAnimation;
class QWidget;

namespace mk {

// How a self-drawn button looks for its hover and press states.
struct InteractiveButtonLook {
    qreal brightness = 0; // added to each colour channel (0..1)
    qreal opacity = 1;
    qreal scale = 1; // about the centre

    friend bool operator==(const InteractiveButtonLook&, const InteractiveButtonLook&) = default;
};

// Hover brightens by 0.04; pressing shows 72% opacity at 98.5% size. Both
// ease out over 120 ms. Progress values run from 0 (off) to 1 (on).
InteractiveButtonLook interactiveButtonLook(qreal hoverProgress, qreal pressProgress);

// The shared feedback of buttons that draw their own look: the brightening
// while hovered, the dimmed and shrunk look while pressed, and the pointing
// hand. Applied to a button, which owns it; the whole button rectangle is its
// hit area, transparent parts included.
class InteractiveButtonStyle : public QObject {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 120;

    static InteractiveButtonStyle* apply(QAbstractButton* button);

    bool isHovered() const { return m_hovered; }
    bool isPressed() const;
    // Where the animations are heading, and where they are now.
    InteractiveButtonLook targetLook() const;
    InteractiveButtonLook look() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit InteractiveButtonStyle(QAbstractButton* button);
    void setHovered(bool hovered);
    void animate(QVariantAnimation* animation, bool on);

    QPointer<QAbstractButton> m_button;
    bool m_hovered = false;
    QVariantAnimation* m_hover;
    QVariantAnimation* m_press;
};

// Shows the pointing hand while the pointer is over `widget`; it goes away
// with the widget, so a row removed under the pointer leaves nothing behind.
void pointerCursor(QWidget* widget);

// Draws its source with an InteractiveButtonLook.
class InteractiveButtonEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit InteractiveButtonEffect(QObject* parent = nullptr);
    void setLook(const InteractiveButtonLook& look);

protected:
    void draw(QPainter* painter) override;

private:
    InteractiveButtonLook m_look;
};

} // namespace mk
