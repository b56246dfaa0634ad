#pragma once

#include <QHash>
#include <QIcon>
#include <QWidget>

class QLineEdit;
class QVBoxLayout;

namespace mk {

class TaskEditorForm;

// The checklist of the task editor: one row per item (completion button,
// title field, delete button) and the add row below. Rebuilds its item rows
// only when the list's shape changes, so a field keeps its cursor while the
// user types.
class ChecklistEditor : public QWidget {
    Q_OBJECT
public:
    ChecklistEditor(TaskEditorForm& form, QWidget* parent = nullptr);

    void sync();
    QLineEdit* addField() const { return m_addField; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void rebuildRows();
    QWidget* stopBefore() const;
    QIcon icon(const QString& symbol, const QColor& color, int size);
    void styleRow(int row);

    TaskEditorForm& m_form;
    QVBoxLayout* m_rowsLayout = nullptr;
    QWidget* m_addRow = nullptr;
    QLineEdit* m_addField = nullptr;
    QList<QString> m_shape;
    QHash<QString, QIcon> m_icons;
};

} // namespace mk
