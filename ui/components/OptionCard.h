#pragma once

#include <QAbstractButton>

namespace mk {

// One choice of a "pick where or what" sheet as a whole-face card: a symbol,
// a name with an optional second line, and "plus.circle" at the trailing
// edge, on a rounded card filled and stroked in the theme's card colours.
class OptionCard : public QAbstractButton {
    Q_OBJECT
public:
    OptionCard(const QString& symbol, const QString& name, const QString& detail, const QString& identifier,
               QWidget* parent = nullptr);

    const QString& name() const { return m_name; }
    const QString& detail() const { return m_detail; }
    const QString& symbol() const { return m_symbol; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QString m_symbol;
    QString m_name;
    QString m_detail;
};

} // namespace mk
