#pragma once

#include <QPointer>
#include <QWidget>

namespace mk {

// A screen that shows the store's refusals itself (with its own title) claims
// them from its window's refusal alert while it is on screen, so one refusal
// never gives two alerts. Held as a value: claiming on construction or
// `claim`, releasing on `release` or destruction.
class RefusalTakeover {
public:
    RefusalTakeover() = default;
    ~RefusalTakeover() { release(); }
    RefusalTakeover(const RefusalTakeover&) = delete;
    RefusalTakeover& operator=(const RefusalTakeover&) = delete;

    // Claims the refusals of `screen`'s window.
    void claim(QWidget* screen);
    void release();
    bool isClaiming() const { return !m_window.isNull(); }

    // Whether some screen of `window` shows the refusals itself now.
    static bool isClaimed(const QWidget* window);

private:
    QPointer<QWidget> m_window;
};

} // namespace mk
