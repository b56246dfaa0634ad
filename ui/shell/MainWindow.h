#pragma once

#include <QMainWindow>

namespace mk {

// The application's main window. It hosts the root view.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
};

} // namespace mk
