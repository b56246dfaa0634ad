#pragma once

#include "ui/theme/AppTheme.h"
#include "ui/theme/AppearanceMode.h"

#include <QLinearGradient>
#include <QObject>
#include <QPointer>
#include <QRectF>

class QWidget;

namespace mk {

// The theme's vertical background gradient for a mode: top colour at the
// top edge, bottom colour at the bottom edge.
QLinearGradient themedGradient(AppTheme theme, AppearanceMode mode, const QRectF& rect);

// Paints the themed gradient behind a widget's own drawing, reading theme
// and mode from the widget's environment at every paint, so it follows later
// writes. The widget's size and layout are unchanged.
class ThemedBackground : public QObject {
    Q_OBJECT
public:
    // Installs the painter on `widget`, which owns it.
    static ThemedBackground* apply(QWidget* widget);
    // Paints `host`'s gradient, in `host`'s theme and mode, behind `widget`
    // (inside `host`) as it lies there: the widget fills its rect with just
    // what would show through it, for a widget that stands over others.
    static ThemedBackground* applyAs(QWidget* widget, QWidget* host);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ThemedBackground(QWidget* widget, QWidget* host);

    QPointer<QWidget> m_host;
};

} // namespace mk
