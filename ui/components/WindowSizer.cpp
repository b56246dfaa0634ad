#include "ui/components/WindowSizer.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <algorithm>
#include <cmath>

namespace mk {
namespace {

// Where a sized window keeps the minimum size it had before the first
// resize.
constexpr const char* kDeclaredMinimumProperty = "mk_declaredMinimumSize";

// Room kept for the title bar of a window not yet framed.
constexpr int kTitleBarAllowance = 32;

// Centre within [min, max], or the minimum when the length does not fit.
int placed(int min, int max, int length)
{
    if (min > max - length)
        return min;
    const int centred = int(std::floor((min + max) / 2.0 - length / 2.0));
    return std::min(std::max(centred, min), max - length);
}

} // namespace

QSize fittedContentSize(const QRect& workArea, const QMargins& frameMargins, const QSize& content)
{
    return content.boundedTo(workArea.size().shrunkBy(frameMargins)).expandedTo({0, 0});
}

QMargins expectedFrameMargins(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    const QRect content = window->geometry();
    const QMargins known(content.left() - frame.left(), content.top() - frame.top(), frame.right() - content.right(),
                         frame.bottom() - content.bottom());
    // Before the window manager has framed a new window its frame reads as
    // nothing; a decorated window will get at least a title bar.
    if (known.isNull() && !window->windowFlags().testFlag(Qt::FramelessWindowHint) &&
        !window->testAttribute(Qt::WA_Mapped))
        return {0, kTitleBarAllowance, 0, 0};
    return known;
}

void fitWindowToScreen(QWidget* window)
{
    if (!window)
        return;
    QScreen* screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QMargins margins = expectedFrameMargins(window);
    const QSize room = fittedContentSize(area, margins, QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    if (window->minimumWidth() > room.width() || window->minimumHeight() > room.height())
        window->setMinimumSize(window->minimumSize().boundedTo(room));
    if (window->maximumWidth() > room.width() || window->maximumHeight() > room.height())
        window->setMaximumSize(window->maximumSize().boundedTo(room));
    if (window->width() > room.width() || window->height() > room.height())
        window->resize(window->size().boundedTo(room));
    if (!window->isVisible())
        return;
    // Kept on the screen: a window placed partly off it moves back in.
    const QRect frame(window->pos(), window->size().grownBy(margins));
    if (!area.contains(frame)) {
        const int x = std::clamp(frame.x(), area.x(), std::max(area.x(), area.right() + 1 - frame.width()));
        const int y = std::clamp(frame.y(), area.y(), std::max(area.y(), area.bottom() + 1 - frame.height()));
        window->move(x, y);
    }
}

QSize targetContentSize(const QRect& workArea, WindowSizePhase phase)
{
    const qreal w = workArea.width();
    const qreal h = workArea.height();
    if (phase == WindowSizePhase::app)
        return {int(std::min(w, 1100.0)), int(std::min(h, 740.0))};
    if (w <= 0 || h <= 0)
        return {520, 640};
    return {qRound(std::min(0.92 * w, 520.0)), qRound(std::min(0.92 * h, 640.0))};
}

std::optional<QRect> sizedWindowFrame(const QRect& workArea, const QSize& currentContent, const QMargins& frameMargins,
                                      WindowSizePhase phase)
{
    const QSize target = fittedContentSize(workArea, frameMargins, targetContentSize(workArea, phase));
    if (std::abs(currentContent.width() - target.width()) < 1 &&
        std::abs(currentContent.height() - target.height()) < 1)
        return std::nullopt;
    const QSize frame = target.grownBy(frameMargins);
    const int x = placed(workArea.x(), workArea.x() + workArea.width(), frame.width());
    const int y = placed(workArea.y(), workArea.y() + workArea.height(), frame.height());
    return QRect(QPoint(x, y), frame);
}

OnboardingWindowSizer::OnboardingWindowSizer(WindowSizePhase phase, QWidget* parent) : QWidget(parent), m_phase(phase)
{
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    scheduleResize();
}

void OnboardingWindowSizer::setPhase(WindowSizePhase phase)
{
    m_phase = phase;
    scheduleResize();
}

void OnboardingWindowSizer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    scheduleResize();
}

void OnboardingWindowSizer::scheduleResize()
{
    // Later, so that by then the sizer sits in the window it is meant for.
    QTimer::singleShot(0, this, [self = QPointer(this)] {
        if (self && !self->isWindow())
            resizeWindow(self->window(), self->m_phase);
    });
}

void OnboardingWindowSizer::resizeWindow(QWidget* window, WindowSizePhase phase)
{
    if (!window)
        return;
    QScreen* screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect workArea = screen ? screen->availableGeometry() : window->frameGeometry();
    // A menu bar inside the window is frame too: the phase sizes what is
    // below it, as where the menu bar sits at the top of the screen.
    int menuBar = 0;
    if (auto* main = qobject_cast<QMainWindow*>(window); main && main->menuWidget() && !main->menuWidget()->isHidden())
        menuBar = main->menuWidget()->sizeHint().height();
    const QMargins outside = expectedFrameMargins(window);
    const QMargins margins = outside + QMargins(0, menuBar, 0, 0);
    // The window's own minimum is meant for the large phase; the compact one
    // goes below it. A minimum above the phase's size would keep the window
    // wider than the frame centred for it, pushing it off-centre. The minimum
    // the window declared comes back with a phase that has room for it.
    QVariant declared = window->property(kDeclaredMinimumProperty);
    if (!declared.isValid()) {
        declared = window->minimumSize();
        window->setProperty(kDeclaredMinimumProperty, declared);
    }
    const QSize phaseSize =
        fittedContentSize(workArea, margins, targetContentSize(workArea, phase)).grownBy({0, menuBar, 0, 0});
    window->setMinimumSize(declared.toSize().boundedTo(phaseSize));
    const std::optional<QRect> placedFrame = sizedWindowFrame(workArea, window->size().shrunkBy({0, menuBar, 0, 0}),
                                                              margins, phase);
    if (!placedFrame)
        return;
    window->setGeometry(placedFrame->marginsRemoved(outside));
}

} // namespace mk
