#pragma once

#include <QAbstractButton>
#include <QColor>

namespace mk {

// A button drawn as one symbol of the icon font in one colour, with no chrome
// of its own; the accessible name says what it does.
class SymbolButton : public QAbstractButton {
    Q_OBJECT
public:
    SymbolButton(const QString& symbol, int side, const QString& accessibleName, QWidget* parent = nullptr);

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    // The ring shows only for focus the keyboard brought.
    bool m_keyboardFocus = false;
    QString m_symbol;
    int m_side;
    QColor m_color;
};

} // namespace mk
