/*
 * Opens the friend picker for a template as a sheet over the given window and reports once when it
 * has gone. The picker is built with the stored services, its two ways of ending are connected to
 * one callback, and only then is it presented.
 */
#include "ui/sharing/TemplateFriendPickerSheetPresenter.h"

#include "ui/components/SheetPresenter.h"
#include "ui/sharing/TemplateFriendPickerView.h"

namespace mk {

TemplateFriendPickerSheetPresenter::TemplateFriendPickerSheetPresenter(SharingScreenServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services))
{
}

void TemplateFriendPickerSheetPresenter::presentPicker(const TaskTemplate& t, const QSet<QString>& existingMemberIds,
                                                       QWidget* window, std::function<void()> closed)
{
    auto* picker = new TemplateFriendPickerView(m_services, t, existingMemberIds, window);
    // Once, however the picker goes: closed by its buttons or destroyed.
    auto once = std::make_shared<std::function<void()>>(std::move(closed));
    // Both connections copy this lambda but share one function through `once`, so whichever signal
    // comes first uses it up. An empty `closed` is simply skipped.
    auto fire = [once] {
        if (*once) {
            // Taken out before the call, so a callback that destroys the picker finds nothing left
            // to run again.
            auto f = std::move(*once);
            *once = nullptr;
            f();
        }
    };
    connect(picker, &QDialog::finished, picker, fire);
    connect(picker, &QObject::destroyed, picker, fire);
    SheetPresenter& sheets = SheetPresenter::orWindowModal(m_services.sheets);
    sheets.presentSheet(picker, window);
}

} // namespace mk
