#include "ui/shell/MainWindow.h"

#include <QLabel>

namespace mk {

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Marrowick"));
    setMinimumSize(800, 500);
    resize(1100, 720);

    auto* placeholder = new QLabel(QStringLiteral("Marrowick"), this);
    placeholder->setObjectName(QStringLiteral("mainWindow_label_placeholder"));
    placeholder->setAccessibleName(placeholder->objectName());
    placeholder->setAlignment(Qt::AlignCenter);
    QFont font = placeholder->font();
    font.setPointSize(28);
    placeholder->setFont(font);
    setCentralWidget(placeholder);
}

} // namespace mk
