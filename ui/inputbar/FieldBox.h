#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>
#include <optional>

class QPainter;

namespace mk {

// The rounded box around the bar's text field; an accent outline with a soft
// glow says the parser recognised something.
class FieldBox : public QWidget {
    Q_OBJECT
public:
    explicit FieldBox(QWidget* parent = nullptr);
    void setLook(QColor fill, std::optional<QColor> outline);
    // The colour of what lies around the box. An opaque one makes the box
    // paint it around itself and stand opaque, so a key's repaint of the
    // field starts at the box. Invariant: the box is opaque only over an
    // opaque colour, and its picture holds the colour it was last given.
    void setBackdrop(QColor backdrop);
    bool hasOutline() const { return m_outline.has_value(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintBox(QPainter& p) const;

    QColor m_fill;
    QColor m_backdrop = Qt::transparent;
    std::optional<QColor> m_outline;
    // What the box shows at its size; made again when the look, the size or
    // the pixel ratio changed.
    QPixmap m_picture;
};

} // namespace mk
