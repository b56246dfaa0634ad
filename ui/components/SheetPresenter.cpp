#include "ui/components/SheetPresenter.h"

#include <QDialog>

namespace mk {

namespace {

class WindowModalSheetPresenter final : public SheetPresenter {
public:
    void presentSheet(QDialog* sheet, QWidget* window) override
    {
        if (window)
            sheet->setParent(window->window(), sheet->windowFlags() | Qt::Sheet);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
        sheet->open();
    }
};

} // namespace

SheetPresenter& SheetPresenter::windowModal()
{
    static WindowModalSheetPresenter presenter;
    return presenter;
}

} // namespace mk
