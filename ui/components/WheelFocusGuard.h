#pragma once

#include <QObject>

class QWidget;

namespace mk {

// The application's rule for controls that change a value on the mouse
// wheel (spin boxes, date and time edits, combo boxes, sliders): they take
// the wheel only once the user has focused them. A wheel turned over one
// that has no focus scrolls whatever list or sheet holds it, as if the
// control were not there, and never focuses it: a notch while scrolling
// past a field must not change, and so write, its value. Scroll bars keep
// the wheel as before.
class WheelFocusGuard : public QObject {
    Q_OBJECT
public:
    // Puts the rule on every widget of the application, those shown already
    // and those still to come. Installing it again changes nothing.
    static void install();
    static bool isInstalled();

    // Whether a widget is one of the controls the rule is for.
    static bool governs(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WheelFocusGuard(QObject* parent);
    static void adopt(QWidget* widget);
};

} // namespace mk
