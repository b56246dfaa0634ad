#pragma once

#include <QWidget>

namespace mk {

// Shown while the auth state is unknown: the logo, the app's name and a
// spinner in the stored theme's accent.
class SplashView : public QWidget {
    Q_OBJECT
public:
    explicit SplashView(const QColor& accent, QWidget* parent = nullptr);
};

} // namespace mk
