/*
 * Pops pages off QStackedWidgets used as navigation stacks, with page 0 as the root; a dynamic
 * property marks the stacks that may be emptied in bulk.
 */
#include "ui/components/PushedPages.h"

#include <QStackedWidget>
#include <QVariant>

namespace mk {

namespace {

constexpr const char* kNavigationStack = "mk_navigationStack";

} // namespace

void popPushedPage(QStackedWidget& stack)
{
    if (stack.count() <= 1)
        return;
    QWidget* top = stack.widget(stack.count() - 1);
    stack.setCurrentIndex(stack.count() - 2);
    stack.removeWidget(top);
    // removeWidget leaves the page alive, and deferring its deletion lets a page pop itself from
    // its own handler.
    top->deleteLater();
}

void markNavigationStack(QStackedWidget& stack)
{
    stack.setProperty(kNavigationStack, true);
}

bool popToRootPages(QWidget& screen)
{
    bool popped = false;
    for (QStackedWidget* stack : screen.findChildren<QStackedWidget*>())
        if (stack->property(kNavigationStack).toBool())
            while (stack->count() > 1) {
                popPushedPage(*stack);
                popped = true;
            }
    return popped;
}

} // namespace mk
