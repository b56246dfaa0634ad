#pragma once

#include "models/TaskTemplate.h"

#include <QDialog>

class QLabel;
class QVBoxLayout;

namespace mk {

class ApplyTemplateModel;
class DelayScheduler;
class FirestoreService;
class SheetBar;

// Applies one template to the Inbox or a project the user may add to: one
// click writes the tasks, confirms "Tasks added!" and closes half a second
// later. "Done" (or Escape) closes at once.
class ApplyTemplateSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr QSize kMinimumSize{480, 440};
    static constexpr QSize kIdealSize{520, 620};
    static constexpr QSize kMaximumSize{640, 640};
    static constexpr int kCloseDelayMs = 500;

    ApplyTemplateSheet(FirestoreService& store, DelayScheduler* scheduler, TaskTemplate t, QWidget* parent = nullptr);

    ApplyTemplateModel& model() const { return *m_model; }
    SheetBar* bar() const { return m_bar; }
    QWidget* confirmation() const { return m_confirmation; }

protected:
    bool event(QEvent* event) override;

private:
    void rebuildProjects();
    void apply(const std::optional<QString>& projectId);
    void applyColors();

    ApplyTemplateModel* m_model = nullptr;
    DelayScheduler* m_scheduler = nullptr;
    SheetBar* m_bar = nullptr;
    QLabel* m_heading = nullptr;
    QVBoxLayout* m_projects = nullptr;
    QWidget* m_confirmation = nullptr;
};

// The green "checkmark.circle.fill" and text row that confirms an apply.
QWidget* makeAppliedRow(const QString& text, const QString& objectName, QWidget* parent);

} // namespace mk
