#pragma once

#include <QStringList>
#include <QWidget>

class QLineEdit;
class QListWidget;
class QToolButton;

namespace mk {

class FormSection;
class ProjectSettingsModel;

// The "Kanban Columns" section of the project settings sheet: one row per
// column key (its title and, while two or more are left, a delete button),
// rows reordered by dragging, and the field and button that add a column.
class ProjectColumnsEditor : public QWidget {
    Q_OBJECT
public:
    ProjectColumnsEditor(ProjectSettingsModel& model, QWidget* parent = nullptr);

    void sync();
    QListWidget* list() const { return m_list; }
    QLineEdit* nameField() const { return m_name; }
    QToolButton* addButton() const { return m_add; }

protected:
    bool event(QEvent* event) override;

private:
    void rebuildRows();

    ProjectSettingsModel& m_model;
    FormSection* m_section = nullptr;
    QListWidget* m_list = nullptr;
    QWidget* m_listHolder = nullptr;
    QLineEdit* m_name = nullptr;
    QToolButton* m_add = nullptr;
    QStringList m_shownColumns;
    bool m_shownDeletable = false;
    bool m_rebuilding = false;
};

} // namespace mk
