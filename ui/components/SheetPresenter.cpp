#include "ui/components/SheetPresenter.h"

#include "ui/components/SheetBar.h"
#include "ui/components/WindowSizer.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QDialog>
#include <QLabel>

namespace mk {

namespace {

// The title a sheet's window carries: its own, else the title its bar or its
// content names, so no sheet is listed under the application's name.
QString sheetTitle(const QDialog* sheet)
{
    if (!sheet->windowTitle().isEmpty())
        return sheet->windowTitle();
    if (const auto* bar = sheet->findChild<SheetBar*>(); bar && !bar->titleLabel()->text().isEmpty())
        return bar->titleLabel()->text();
    for (const QWidget* child : sheet->findChildren<QWidget*>())
        if (!child->isWindow() && !child->windowTitle().isEmpty())
            return child->windowTitle();
    return {};
}

class WindowModalSheetPresenter final : public SheetPresenter {
public:
    void presentSheet(QDialog* sheet, QWidget* window) override
    {
        // A dialog of the window it belongs to: the window manager keeps it
        // above that window and decorates it as a dialog (a title and a
        // close button, no minimise or maximise). Qt::Sheet is not used: on
        // X11 it adds up with Qt::Dialog to a utility window type.
        constexpr Qt::WindowFlags kept = Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint;
        const Qt::WindowFlags flags = (sheet->windowFlags() & kept) | Qt::Dialog | Qt::CustomizeWindowHint |
                                      Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (window) {
            sheet->setParent(window->window(), flags);
            // Built before it had a window, the sheet painted itself in the
            // default mode; now it reads its window's.
            notifyEnvironmentChanged(sheet);
        } else {
            sheet->setWindowFlags(flags);
        }
        sheet->setWindowTitle(sheetTitle(sheet));
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
        // At a large scale a sheet's ideal height may pass the screen's;
        // bounded to it, its form scrolls within.
        fitWindowToScreen(sheet);
        sheet->open();
    }
};

} // namespace

SheetPresenter& SheetPresenter::windowModal()
{
    static WindowModalSheetPresenter presenter;
    return presenter;
}

SheetPresenter& SheetPresenter::orWindowModal(SheetPresenter* presenter)
{
    return presenter ? *presenter : windowModal();
}

} // namespace mk
