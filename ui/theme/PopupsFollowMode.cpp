#include "ui/theme/PopupsFollowMode.h"

#include "ui/theme/PopupPalette.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace mk {
namespace {

class PopupModeFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* popup = static_cast<QWidget*>(watched);
        if (!popup->isWindow() || popup->windowType() != Qt::Popup || !popup->parentWidget() ||
            !hasEnvironmentAppearanceMode(popup))
            return false;
        // Applied at every show: the mode may have changed since the last,
        // and a combo box hands its list its own palette again when the
        // combo's changes.
        const QPalette wanted = popupPalette(environmentTheme(popup), environmentAppearanceMode(popup));
        if (popup->palette() != wanted)
            popup->setPalette(wanted);
        // A list draws its rows with its own palette laid over the system's
        // menu colours (a combo box's list does under a menu-like style),
        // and a palette it only inherits from the popup counts for nothing
        // there: each list gets the colours as its own.
        for (QAbstractItemView* list : popup->findChildren<QAbstractItemView*>()) {
            if (!list->testAttribute(Qt::WA_SetPalette) || list->palette() != wanted)
                list->setPalette(wanted);
        }
        return false;
    }
};

} // namespace

void makePopupsFollowMode()
{
    static QPointer<PopupModeFilter> installed;
    if (installed || !qApp)
        return;
    installed = new PopupModeFilter(qApp);
    qApp->installEventFilter(installed);
}

} // namespace mk
