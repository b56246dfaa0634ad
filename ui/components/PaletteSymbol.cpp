/*
 * Attaches one helper object to a button or label, which renders the symbol in a palette colour
 * and renders it again when a watched event brings a new colour. The helper is a child of the
 * widget, so it is destroyed with it. A second call for the same widget finds that helper and
 * updates it, so event filters do not pile up.
 */
#include "ui/components/PaletteSymbol.h"

#include "ui/components/IconProvider.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QPointer>

namespace mk {

namespace {

// Lives as a child of its widget and redraws the widget's symbol on the
// events that can change the colour it is drawn in.
class PaletteSymbol final : public QObject {
public:
    PaletteSymbol(QWidget* widget, const QString& symbol, QPalette::ColorRole role, int side)
        : QObject(widget), m_widget(widget), m_symbol(symbol), m_role(role), m_side(side)
    {
        // show() finds the helper by this name and casts the result without a type check, so no
        // other direct child of the widget may use it.
        setObjectName(QStringLiteral("mk_paletteSymbol"));
        widget->installEventFilter(this);
        draw();
    }

    void set(const QString& symbol, QPalette::ColorRole role, int side)
    {
        m_symbol = symbol;
        m_role = role;
        m_side = side;
        draw();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget && (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange ||
                                    event->type() == environmentChangeEventType()))
            draw();
        // Returning false lets the widget handle the event itself as well.
        return false;
    }

private:
    void draw()
    {
        if (!m_widget)
            return;
        // Reads the Active group whatever the widget's state, so the tint does not follow the
        // disabled or inactive colours.
        const QColor colour = m_widget->palette().color(QPalette::Active, m_role);
        if (colour == m_drawn && !m_drawnSymbol.isNull() && m_drawnSymbol == m_symbol)
            return;
        m_drawn = colour;
        m_drawnSymbol = m_symbol;
        const QPixmap pixmap = IconProvider::shared().pixmap(m_symbol, colour, m_side, 2.0);
        if (auto* button = qobject_cast<QAbstractButton*>(m_widget.data()))
            button->setIcon(QIcon(pixmap));
        else if (auto* label = qobject_cast<QLabel*>(m_widget.data()))
            label->setPixmap(pixmap);
    }

    QPointer<QWidget> m_widget;
    QString m_symbol;
    QPalette::ColorRole m_role;
    int m_side;
    QColor m_drawn;
    QString m_drawnSymbol;
};

void show(QWidget* widget, const QString& symbol, QPalette::ColorRole role, int side)
{
    if (auto* existing = widget->findChild<QObject*>(QStringLiteral("mk_paletteSymbol"), Qt::FindDirectChildrenOnly))
        static_cast<PaletteSymbol*>(existing)->set(symbol, role, side);
    else
        new PaletteSymbol(widget, symbol, role, side);
}

} // namespace

void showPaletteSymbol(QAbstractButton* button, const QString& symbol, QPalette::ColorRole role, int side)
{
    show(button, symbol, role, side);
}

void showPaletteSymbol(QLabel* label, const QString& symbol, QPalette::ColorRole role, int side)
{
    show(label, symbol, role, side);
}

} // namespace mk
