#pragma once

#include <QToolButton>

namespace mk {

// A capsule of a symbol and a text that opens its menu on a click: the
// label of each filter-bar menu. Active chips are filled with the accent.
// Without a symbol it is a text-only chip; without a menu, a plain button.
class FilterChip : public QToolButton {
    Q_OBJECT
public:
    FilterChip(const QString& symbol, QWidget* parent = nullptr);

    void setLabel(const QString& text);
    QString label() const { return m_label; }
    void setActive(bool active);
    bool isActive() const { return m_active; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int iconWidth() const;

    QString m_symbol;
    QString m_label;
    bool m_active = false;
};

} // namespace mk
