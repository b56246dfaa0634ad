#pragma once

#include <QColor>
#include <QString>
#include <QToolButton>

namespace mk {

// A small borderless button that draws one symbol on a filled circle or
// rounded square, without style sheets: rows hold several and lists build
// and recycle rows while scrolling, where style sheet polish and painting
// would cost more than the whole row. A symbol alone says nothing to a
// screen reader: unless given an accessible name of its own, the button is
// heard by its tooltip.
class RoundIconButton : public QToolButton {
    Q_OBJECT
public:
    RoundIconButton(int side, QWidget* parent = nullptr);

    // `cornerRadius` negative: a circle.
    void setLook(const QString& symbol, const QColor& symbolColor, int symbolPixelSize, const QColor& fill,
                 int cornerRadius = -1, qreal rotationDegrees = 0);
    QString symbol() const { return m_symbol; }
    QColor symbolColor() const { return m_symbolColor; }
    QColor fill() const { return m_fill; }

    QSize sizeHint() const override { return {m_side, m_side}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    int m_side;
    QString m_symbol;
    QColor m_symbolColor;
    int m_symbolSize = 12;
    QColor m_fill = Qt::transparent;
    int m_cornerRadius = -1;
    qreal m_rotation = 0;
    // The tooltip last taken as the accessible name.
    QString m_spokenToolTip;
};

} // namespace mk
