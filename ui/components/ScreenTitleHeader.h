#pragma once

#include <QString>

class QHBoxLayout;
class QLabel;
class QWidget;

namespace mk {

// The strip at the top of a sidebar screen: the screen's name in large bold
// type on the leading edge, then a stretch, so that buttons a screen adds to
// `row` sit on the trailing edge.
struct ScreenTitleHeader {
    QWidget* bar = nullptr;
    QHBoxLayout* row = nullptr;
    QLabel* title = nullptr;
};

// The title label is named `titleName` (its object name only: the screen's
// tests find it by that name; its text is what assistive tools read).
ScreenTitleHeader makeScreenTitleHeader(const QString& title, const QString& titleName, QWidget* parent);

} // namespace mk
