#pragma once

#include <QScrollArea>

class QWheelEvent;

namespace mk {

// A row of items that may be wider than its room. It scrolls sideways with
// a thin bar under the row while anything lies out of sight, and with the
// ordinary up-and-down wheel, which would otherwise do nothing here.
class HorizontalStrip : public QScrollArea {
    Q_OBJECT
public:
    explicit HorizontalStrip(QWidget* parent = nullptr);

    // Makes the strip tall enough for content of `height` plus the bar.
    void fitContentHeight(int height);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

} // namespace mk
