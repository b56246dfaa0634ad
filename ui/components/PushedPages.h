#pragma once

class QStackedWidget;

namespace mk {

// Leaves the page pushed last on a navigation stack, which keeps its root page.
void popPushedPage(QStackedWidget& stack);

} // namespace mk
