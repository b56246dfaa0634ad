#pragma once

#include "ui/shell/ShellServices.h"

#include <QMainWindow>

namespace mk {

class MacRootView;

// The main window ("main"): titled "Marrowick", at least 640 × 480, with the
// root view as its content. Each time it comes on screen it says so, which
// runs the launch task.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize kMinimumSize{640, 480};

    explicit MainWindow(const ShellServices& services, QWidget* parent = nullptr);

    MacRootView* rootView() const { return m_root; }

signals:
    void contentShown();

protected:
    void showEvent(QShowEvent* event) override;

private:
    MacRootView* m_root;
};

} // namespace mk
