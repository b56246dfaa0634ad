#pragma once

#include "ui/shell/RootViewModel.h"
#include "ui/shell/ShellServices.h"

#include <QPointer>
#include <QWidget>

namespace mk {

// The main window's content: the splash, sign-in, consent or sidebar screen
// by the auth state and the session's consent flag; it writes the stored
// theme and appearance mode into the environment of every view below and
// draws in the mode's colour scheme. A screen swapped out is discarded and
// built afresh when it comes back.
class MacRootView : public QWidget {
    Q_OBJECT
public:
    explicit MacRootView(const ShellServices& services, QWidget* parent = nullptr);

    RootScreen currentScreen() const { return m_choice.screen; }
    QWidget* currentScreenWidget() const { return m_screen; }
    ColorScheme colorScheme() const { return m_scheme; }

signals:
    void screenChanged(mk::RootScreen screen);

protected:
    bool event(QEvent* event) override;

private:
    void refresh();
    void applyEnvironment();
    QWidget* buildScreen(RootScreen screen);

    ShellServices m_services;
    RootChoice m_choice{RootScreen::splash, std::nullopt};
    ColorScheme m_scheme = ColorScheme::dark;
    QPointer<QWidget> m_screen;
};

} // namespace mk
