#pragma once

#include <QDialog>

namespace mk {

// Stands in for a sheet whose own area has not landed: its title, a line
// saying so, and Close.
class PlaceholderSheet : public QDialog {
    Q_OBJECT
public:
    PlaceholderSheet(const QString& title, const QString& identifier, QWidget* parent = nullptr);
};

// Stands in for a project's own screen: the project's name as its title.
QWidget* makeProjectPlaceholderPage(const QString& name, QWidget* parent);

} // namespace mk
