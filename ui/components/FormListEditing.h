#pragma once

#include <QString>

class QLineEdit;
class QListWidget;
class QToolButton;
class QWidget;

namespace mk {

// A list in a sheet's form whose rows the user drags into a new order: one
// row selected at a time, frameless, and without scroll bars of its own (the
// sheet scrolls; the owner sizes the list to its rows).
QListWidget* newReorderableFormList(const QString& objectName, QWidget* parent);

// The row under such a list where a new entry is typed: a frameless field
// taking the row's width, heard by its placeholder, and its add button,
// heard as `addName` (the owner gives the button its icon and decides what
// adds).
struct FormAddRow {
    QWidget* row = nullptr;
    QLineEdit* field = nullptr;
    QToolButton* add = nullptr;
};
FormAddRow makeFormAddRow(const QString& placeholder, const QString& fieldIdentifier, const QString& addIdentifier,
                          const QString& addName, QWidget* parent);

} // namespace mk
