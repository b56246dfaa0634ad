#pragma once

#include "models/TaskTemplate.h"
#include "ui/components/TaskRowServices.h"
#include "ui/projects/ProjectListModel.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QDialog;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace mk {

class AlertPresenter;
class ConfirmationPresenter;
class ProjectTitleToggle;
class ProjectsTabView;
class TemplatesTabView;

// The home of projects and templates: one screen with two tabs, pinned to
// one of them by the sidebar. Opening a project pushes its screen on the
// screen's own stack, with a back control (and Alt+Left).
class ProjectListView : public QWidget {
    Q_OBJECT
public:
    struct Services {
        ProjectListModel::Services model;
        TaskRowServices rows;
        AlertPresenter* alerts = nullptr;
        ConfirmationPresenter* confirmations = nullptr;
        // The screens and sheets of other areas; each has a stand-in until
        // its own area lands.
        std::function<QWidget*(std::optional<QString> projectId, QString name, QWidget* parent)> makeProjectDetail;
        std::function<QDialog*(std::optional<TaskTemplate> t, QWidget* parent)> makeTemplateSheet;
        std::function<QDialog*(ShareManagementDestination destination, QWidget* parent)> makeShareManagement;
        std::function<QWidget*(QWidget* parent)> makeRecentlyDeleted;
    };

    ProjectListView(Services services, std::optional<QString> fixedViewMode, QWidget* parent = nullptr);
    ~ProjectListView() override;

    ProjectListModel& model() const { return *m_model; }
    ProjectsTabView* projectsTab() const { return m_projectsTab; }
    TemplatesTabView* templatesTab() const { return m_templatesTab; }
    QStackedWidget* stack() const { return m_stack; }
    int depth() const;

    void openProject(std::optional<QString> projectId, const QString& name);
    void pop();

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    QWidget* buildRoot();
    void showTab();
    void refreshContent();
    void keepFooterLastInTabOrder();
    void syncPresentations();
    void presentSheet(QDialog* sheet, std::function<void()> onClose);
    void askConfirmations();
    void askPrompts();
    void applyColors();

    Services m_services;
    ProjectListModel* m_model;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_root = nullptr;
    ProjectTitleToggle* m_toggle = nullptr;
    QLabel* m_pinnedTitle = nullptr;
    QToolButton* m_share = nullptr;
    QToolButton* m_search = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_column = nullptr;
    ProjectsTabView* m_projectsTab = nullptr;
    TemplatesTabView* m_templatesTab = nullptr;
    QWidget* m_footer = nullptr;
    bool m_refreshQueued = false;
    bool m_appeared = false;

    // What is on screen now, so a state change presents each thing once.
    QPointer<QDialog> m_newProjectSheet;
    QPointer<QDialog> m_searchSheet;
    QPointer<QDialog> m_shareSheet;
    QPointer<QDialog> m_templateSheet;
    bool m_askingDeleteProject = false;
    bool m_askingLeaveProject = false;
    bool m_askingDeleteTemplate = false;
    bool m_askingHideStarter = false;
    bool m_promptNewGroup = false;
    bool m_promptEditGroup = false;
    bool m_promptNewTemplateGroup = false;
    bool m_promptEditTemplateGroup = false;
    bool m_promptStarterGroup = false;
};

} // namespace mk
