#pragma once

#include <QWidget>

namespace mk {

// A screen of the calendar area. It may be built before it is put into its
// window, where it read the defaults: once it is moved under a new parent,
// every part reads the window's theme and mode again. Its own colours follow
// each environment change.
class CalendarScreen : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    bool event(QEvent* event) override;
    virtual void applyColors() {}
};

} // namespace mk
