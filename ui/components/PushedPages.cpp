#include "ui/components/PushedPages.h"

#include <QStackedWidget>

namespace mk {

void popPushedPage(QStackedWidget& stack)
{
    if (stack.count() <= 1)
        return;
    QWidget* top = stack.widget(stack.count() - 1);
    stack.setCurrentIndex(stack.count() - 2);
    stack.removeWidget(top);
    top->deleteLater();
}

} // namespace mk
