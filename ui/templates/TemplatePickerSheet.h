#pragma once

#include "ui/components/TaskRowServices.h"

#include <QDialog>
#include <optional>

namespace mk {

class SheetBar;
class TaskListView;
class TemplatePickerModel;

// Fills a project (none: the Inbox) from a template: shared, own and starter
// templates as cards in a lazily built column; one click writes the tasks,
// confirms "<name> added!" and closes a second later. "Done" (or Escape)
// closes at once.
class TemplatePickerSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr QSize kMinimumSize{480, 440};
    static constexpr QSize kIdealSize{560, 640};
    static constexpr QSize kMaximumSize{640, 640};
    static constexpr int kCloseDelayMs = 1000;

    TemplatePickerSheet(const TaskRowServices& services, std::optional<QString> projectId, QWidget* parent = nullptr);

    TemplatePickerModel& model() const { return *m_model; }
    SheetBar* bar() const { return m_bar; }
    TaskListView& list() const { return *m_list; }

protected:
    bool event(QEvent* event) override;

private:
    void refresh();
    QWidget* buildPiece(const QString& key, QWidget* parent);
    void apply(const QString& key);

    TaskRowServices m_services;
    TemplatePickerModel* m_model = nullptr;
    SheetBar* m_bar = nullptr;
    TaskListView* m_list = nullptr;
};

} // namespace mk
