#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <optional>

namespace mk {

// A compact window for signing in, a large one for the app.
enum class WindowSizePhase { signIn, app };

// The content size a phase asks for in a work area: sign-in is 520 × 640 at
// most (92% of a smaller area; 520 × 640 for an empty one), the app
// 1100 × 740 at most.
QSize targetContentSize(const QRect& workArea, WindowSizePhase phase);

// Windows fit their screen: a window's frame never reaches past the
// screen's available geometry, at any scale, so its title bar and every
// edge stay in reach. Invariant: after sizing or fitting, frame = content +
// frame margins lies inside the available geometry (for a window not yet
// framed, a title bar's allowance stands for the frame).

// `content` shrunk so that with the frame around it it fits the work area.
QSize fittedContentSize(const QRect& workArea, const QMargins& frameMargins, const QSize& content);
// The window's frame as it is, or, before the window manager framed it, a
// title bar's allowance.
QMargins expectedFrameMargins(const QWidget* window);
// Bounds the window's minimum, maximum and current size to what fits its
// screen's available geometry with its frame, and moves a shown window back
// onto the screen. Sheets and dialogs are fitted as they open.
void fitWindowToScreen(QWidget* window);

// Where the window frame goes: the frame holding the target content size,
// centred in the work area and clamped into it; content that would not fit
// with its frame gives way. None when the current content size is
// already within 1 pixel of the target both ways.
std::optional<QRect> sizedWindowFrame(const QRect& workArea, const QSize& currentContent, const QMargins& frameMargins,
                                      WindowSizePhase phase);

// An invisible, zero-size widget that gives its window the size of its
// phase, centred on the window's screen. Each time it is shown or its phase
// is set it schedules one resize on the event loop; a sizer that is not
// inside a window does nothing. A window resized by hand keeps its size until
// the next update.
class OnboardingWindowSizer : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingWindowSizer(WindowSizePhase phase, QWidget* parent = nullptr);

    WindowSizePhase phase() const { return m_phase; }
    void setPhase(WindowSizePhase phase);

    // Sizes and centres `window` for the phase now. A null window is ignored.
    // The window's minimum size is lowered to what the phase gives it while
    // that is smaller, so the frame stays centred.
    static void resizeWindow(QWidget* window, WindowSizePhase phase);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scheduleResize();

    WindowSizePhase m_phase;
};

} // namespace mk
