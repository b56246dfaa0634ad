#pragma once

class QStackedWidget;
class QWidget;

namespace mk {

// Leaves the page pushed last on a navigation stack, which keeps its root page.
void popPushedPage(QStackedWidget& stack);

// Marks `stack` as a screen's navigation stack, so that the sidebar can take
// it back to its root page.
void markNavigationStack(QStackedWidget& stack);

// Takes every navigation stack under `screen` back to its root page, the
// way a second click on the sidebar's chosen item does; true when a pushed
// page was left.
bool popToRootPages(QWidget& screen);

} // namespace mk
