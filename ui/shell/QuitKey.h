#pragma once

#include <QObject>

#include <functional>

namespace mk {

// Ctrl+Q (the platform's Quit key) in every window of the app. The Quit
// command in the main window's File menu carries the key, but a window-modal
// sheet blocks that window's shortcuts, and the tray's panel and the
// Settings window have no Quit command of their own.
//
// Invariant: a Quit key pressed in any window of the app, whatever sheet is
// open, quits exactly once. The filter sees only the presses no shortcut
// took, so where the menu's command takes the key it runs alone.
class QuitKey : public QObject {
    Q_OBJECT
public:
    // One filter on the application; a later install replaces the callback.
    static QuitKey* install(std::function<void()> quit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit QuitKey(QObject* parent);

    std::function<void()> m_quit;
};

} // namespace mk
