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
    bool hasOutline() const { return m_outline.has_value(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintBox(QPainter& p) const;

    QColor m_fill;
    std::optional<QColor> m_outline;
    // What the box shows at its size; made again when the look, the size or
    // the pixel ratio changed.
    QPixmap m_picture;
};

} // namespace mk
