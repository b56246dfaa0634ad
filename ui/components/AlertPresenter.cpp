#include "ui/components/AlertPresenter.h"

#include <QMessageBox>

namespace mk {

void WidgetAlertPresenter::showAlert(const AlertRequest& request)
{
    auto* box = new QMessageBox(QMessageBox::Warning, QString(), request.messageText, QMessageBox::Ok,
                                request.parent);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(request.informativeText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

} // namespace mk
