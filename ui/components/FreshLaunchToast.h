#pragma once

#include <QWidget>
#include <functional>

class QVariantAnimation;

namespace mk {

class DelayScheduler;

// "Marrowick restored your session." for three seconds at the bottom of the
// main window after a launch that restored the stored session instead of
// signing in afresh. The host lays it over its content; the toast decides
// for itself, each time it comes on screen, from the session's restore flag,
// and clears the flag when it shows. It never takes the mouse.
class FreshLaunchToast : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShownMilliseconds = 3000;
    static constexpr int kFadeInMilliseconds = 250;
    static constexpr int kFadeOutMilliseconds = 400;
    // Space around the card for its shadow.
    static constexpr int kShadowRoom = 10;

    struct RestoreFlag {
        std::function<bool()> read;
        std::function<void()> clear;
    };

    explicit FreshLaunchToast(RestoreFlag flag, DelayScheduler* scheduler = nullptr, QWidget* parent = nullptr);
    ~FreshLaunchToast() override;

    static QString text() { return QStringLiteral("Marrowick restored your session."); }
    // Shown or fading in; false while hidden or fading out.
    bool isShown() const { return m_shown; }
    // 0 hidden ... 1 shown: the opacity, and the scale from 0.95 to 1.
    qreal presence() const { return m_presence; }

    QSize sizeHint() const override;

    // Shows the toast if it is on screen and the session has just been
    // restored. The restore may finish after the window is up, so the host
    // calls this when the flag turns on as well.
    void announceIfRestored();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void fadeTo(bool shown);

    RestoreFlag m_flag;
    DelayScheduler* m_scheduler;
    QVariantAnimation* m_animation;
    bool m_shown = false;
    qreal m_presence = 0;
    int m_generation = 0;
};

} // namespace mk
