#pragma once

class QDialog;
class QWidget;

namespace mk {

// Shows sheets: dialogs modal to their window, opened without a nested event
// loop. Code takes a SheetPresenter& so tests can answer a sheet's controls
// themselves instead of waiting on a modal loop.
class SheetPresenter {
public:
    virtual ~SheetPresenter() = default;
    // Takes the sheet over: it is reparented to `window` (when given) and
    // deleted once closed.
    virtual void presentSheet(QDialog* sheet, QWidget* window) = 0;

    // The real one: window-modal, opened with QDialog::open().
    static SheetPresenter& windowModal();
    // `presenter`, or the real one where none is given.
    static SheetPresenter& orWindowModal(SheetPresenter* presenter);
};

} // namespace mk
