/*
 * Shows the projects and templates tabs in one scrolling column, the root page of a stack, and
 * keeps the screen in step with ProjectListModel. Clicks mostly set state on the model; its
 * stateChanged signal then switches the tab and opens the sheets, confirmations and prompts that
 * state calls for, while contentChanged only redraws the lists. Closing a sheet or answering a
 * question writes back to the model. A QPointer or a bool per presentation marks it as already
 * open, so repeated signals do not open it twice. Projects and the recently deleted screen are
 * pushed as pages over the list.
 */
#include "ui/projects/ProjectListView.h"

#include "ui/calendar/CompletedHistoryView.h"
#include "ui/components/AlertPresenter.h"
#include "ui/components/ColorRoles.h"
#include "ui/components/ConfirmationPresenter.h"
#include "ui/components/IconProvider.h"
#include "ui/components/Identifier.h"
#include "ui/components/PixelFont.h"
#include "ui/components/PlainLabel.h"
#include "ui/components/PushedPages.h"
#include "ui/components/SheetPresenter.h"
#include "ui/components/ThemedBackground.h"
#include "ui/projects/NewProjectView.h"
#include "ui/projects/PlaceholderSheet.h"
#include "ui/projects/ProjectDetailView.h"
#include "ui/projects/ProjectTitleToggle.h"
#include "ui/projects/ProjectsTabView.h"
#include "ui/projects/TemplatesTabModel.h"
#include "ui/projects/TemplatesTabView.h"
#include "ui/theme/ThemeEnvironment.h"
#include "ui/today/SearchView.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace mk {

namespace {

// An icon alone, heard as `spokenName`.
QToolButton* toolbarButton(const QString& identifier, const QString& spokenName, QWidget* parent)
{
    auto* b = identified(new QToolButton(parent), identifier, spokenName);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setIconSize(QSize(20, 20));
    b->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;padding:4px;}"));
    return b;
}

AlertPresenter& alertsOf(AlertPresenter* given)
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid; views without a presenter of their own share it.
    static WidgetAlertPresenter fallback;
    return given ? *given : fallback;
}

} // namespace

// buildRoot has to run before showTab and applyColors, which use the widgets it creates. The model
// is given m_services.model because `services` has already been moved from; this relies on
// m_services being declared before m_model.
ProjectListView::ProjectListView(Services services, std::optional<QString> fixedViewMode, QWidget* parent)
    : QWidget(parent),
      m_services(std::move(services)),
      m_model(new ProjectListModel(m_services.model, std::move(fixedViewMode), this))
{
    setObjectName(QStringLiteral("projects_screen"));
    ThemedBackground::apply(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    markNavigationStack(*m_stack);
    layout->addWidget(m_stack);
    m_root = buildRoot();
    m_stack->addWidget(m_root);

    // The context limits Alt+Left to times when the focus is in this view or one of its children,
    // so the rest of the window is unaffected.
    auto* back = new QAction(this);
    back->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    back->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(back, &QAction::triggered, this, &ProjectListView::pop);
    addAction(back);

    connect(m_model, &ProjectListModel::contentChanged, this, [this] {
        // Several lists often change together; draw once.
        if (m_refreshQueued)
            return;
        // Three signals within one event, for example, leave one zero-delay timer pending and
        // cause one redraw once control is back in the event loop.
        m_refreshQueued = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before the redraw, so a change signalled while drawing queues another pass
            // instead of being lost.
            m_refreshQueued = false;
            refreshContent();
        });
    });
    connect(m_model, &ProjectListModel::stateChanged, this, [this] {
        // showTab comes first because it may create the projects tab that is refreshed next. The
        // tab order is mended after the refresh, when the new rows exist.
        showTab();
        if (m_projectsTab)
            m_projectsTab->refresh();
        keepFooterLastInTabOrder();
        syncPresentations();
    });
    showTab();
    applyColors();
}

// presentSheet also listens for `destroyed`, and ~QWidget deletes the children while those
// connections are still live. Cutting them here keeps the close callbacks away from a model that
// is already deleted. A sheet that is gone has a null QPointer and is skipped.
ProjectListView::~ProjectListView()
{
    // Sheets outlive the model while the widget tree is torn down.
    for (QDialog* sheet : {m_newProjectSheet.data(), m_searchSheet.data(), m_shareSheet.data(), m_templateSheet.data()})
        if (sheet)
            QObject::disconnect(sheet, nullptr, this, nullptr);
}

// Exactly one of m_toggle and m_pinnedTitle is made, and m_footer only goes with the toggle. The
// others stay null, which is why later code tests them before use.
QWidget* ProjectListView::buildRoot()
{
    auto* root = new QWidget(m_stack);
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* title = new QWidget(root);
    auto* row = new QHBoxLayout(title);
    row->setContentsMargins(16, 12, 16, 4);
    row->setSpacing(16);
    if (!m_model->fixedViewMode()) {
        m_toggle = new ProjectTitleToggle(title);
        connect(m_toggle, &ProjectTitleToggle::projectsClicked, this,
                [this] { m_model->setViewMode(ProjectListModel::kProjects); });
        connect(m_toggle, &ProjectTitleToggle::templatesClicked, this,
                [this] { m_model->setViewMode(ProjectListModel::kTemplates); });
        row->addWidget(m_toggle);
    } else {
        m_pinnedTitle = identified(new QLabel(m_model->pinnedTitle(), title), QStringLiteral("projects_title"));
        // Without this QLabel guesses the format, and a title that looks like markup would be
        // drawn as rich text.
        m_pinnedTitle->setTextFormat(Qt::PlainText);
        m_pinnedTitle->setFont(pixelFont(m_pinnedTitle->font(), 28, QFont::Bold));
        m_pinnedTitle->setContentsMargins(14, 8, 14, 8);
        row->addWidget(m_pinnedTitle);
    }
    row->addStretch();
    m_share = toolbarButton(QStringLiteral("projects_button_share"), tr("Manage Sharing"), title);
    m_search = toolbarButton(QStringLiteral("projects_button_search"), tr("Search"), title);
    connect(m_share, &QToolButton::clicked, m_model, &ProjectListModel::openShareManagement);
    // Only raises the flag; syncPresentations opens the sheet from it, and closing the sheet
    // lowers it again.
    connect(m_search, &QToolButton::clicked, this, [this] { m_model->setShowingSearch(true); });
    row->addWidget(m_share);
    row->addWidget(m_search);
    column->addWidget(title);

    m_scroll = new QScrollArea(root);
    m_scroll->setObjectName(QStringLiteral("projects_scroll"));
    // Tab goes to the rows themselves; the list only scrolls them into view.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    m_column = new QWidget;
    m_column->setAutoFillBackground(false);
    auto* content = new QVBoxLayout(m_column);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    // Stays last because showTab inserts the tabs at index 0. It takes the spare height, so a
    // short list sits at the top.
    content->addStretch();
    m_scroll->setWidget(m_column);
    column->addWidget(m_scroll, 1);

    if (!m_model->fixedViewMode()) {
        auto* link = identified(new QToolButton(root), QStringLiteral("projects_button_recentlyDeleted"));
        link->setText(tr("View Recently Deleted"));
        link->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        link->setAutoRaise(true);
        link->setCursor(Qt::PointingHandCursor);
        connect(link, &QToolButton::clicked, this, [this] {
            QWidget* screen = m_services.makeRecentlyDeleted
                                  ? m_services.makeRecentlyDeleted(m_stack)
                                  : new CompletedHistoryView(
                                        {m_services.rows, m_services.alerts, m_services.confirmations}, std::nullopt,
                                        m_stack);
            auto* page = new QWidget(m_stack);
            auto* l = new QVBoxLayout(page);
            l->setContentsMargins(0, 0, 0, 0);
            auto* backButton = identified(new QToolButton(page), QStringLiteral("projects_button_back"));
            backButton->setText(tr("Back"));
            backButton->setAutoRaise(true);
            connect(backButton, &QToolButton::clicked, this, &ProjectListView::pop);
            l->addWidget(backButton, 0, Qt::AlignLeft);
            // The screen was made as a child of the stack. Moving it under the page makes the page
            // its owner, so deleting the page deletes both.
            screen->setParent(page);
            l->addWidget(screen, 1);
            m_stack->addWidget(page);
            m_stack->setCurrentWidget(page);
        });
        m_footer = link;
        column->addSpacing(8);
        column->addWidget(link, 0, Qt::AlignHCenter);
    }
    return root;
}

// Counts the root page too: 1 means only the list is there, 2 means one page lies over it.
int ProjectListView::depth() const
{
    return m_stack->count();
}

// Creates each tab the first time it is needed and then keeps it, so switching back only changes
// visibility. A mode other than kProjects counts as templates.
void ProjectListView::showTab()
{
    const bool projects = m_model->viewMode() == ProjectListModel::kProjects;
    if (m_toggle)
        m_toggle->setLeftActive(projects);
    if (m_pinnedTitle)
        m_pinnedTitle->setText(m_model->pinnedTitle());
    auto* content = static_cast<QVBoxLayout*>(m_column->layout());
    if (projects && !m_projectsTab) {
        m_projectsTab = new ProjectsTabView(*m_model, m_column);
        connect(m_projectsTab, &ProjectsTabView::openProject, this,
                [this](std::optional<QString> id, const QString& name) { openProject(id, name); });
        content->insertWidget(0, m_projectsTab);
    }
    if (!projects && !m_templatesTab) {
        m_templatesTab = new TemplatesTabView(m_model->templates(), m_column);
        content->insertWidget(0, m_templatesTab);
    }
    if (m_projectsTab)
        m_projectsTab->setVisible(projects);
    if (m_templatesTab)
        m_templatesTab->setVisible(!projects);
    keepFooterLastInTabOrder();
}

// Redraws the hidden tab as well once it has been built, because showTab reveals a tab without
// refreshing it.
void ProjectListView::refreshContent()
{
    if (m_projectsTab)
        m_projectsTab->refresh();
    if (m_templatesTab)
        m_templatesTab->refresh();
    keepFooterLastInTabOrder();
}

void ProjectListView::keepFooterLastInTabOrder()
{
    // Rows are made after the link under the list, and again as the lists
    // change; the keyboard still meets the link last, where it reads.
    if (!m_footer)
        return;
    QWidget* lastRow = nullptr;
    // The focus chain is a ring through the window, so the walk starts at m_column and stops on
    // coming back to it. Visibility is not tested, so rows of the hidden tab count too. The policy
    // is a bit mask: StrongFocus (11) contains TabFocus (1) and matches, ClickFocus (2) does not.
    for (QWidget* w = m_column->nextInFocusChain(); w && w != m_column; w = w->nextInFocusChain())
        if (m_column->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus)
            lastRow = w;
    // Nothing moves when the list has no focusable row or the link already follows the last one.
    if (lastRow && lastRow->nextInFocusChain() != m_footer)
        QWidget::setTabOrder(lastRow, m_footer);
}

// Builds a new page on each call, even for a project that is already open. The id goes to the
// factory as it came, empty included; without a factory only the name is used, for a placeholder
// page.
void ProjectListView::openProject(std::optional<QString> projectId, const QString& name)
{
    auto* page = new QWidget(m_stack);
    page->setObjectName(QStringLiteral("projects_pushed_page"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* back = identified(new QToolButton(page), QStringLiteral("projects_button_back"));
    back->setText(literalMnemonicText(m_model->pinnedTitle()));
    back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    back->setAutoRaise(true);
    back->setCursor(Qt::PointingHandCursor);
    const ColorRoles roles = ColorRoles::of(this);
    back->setIcon(IconProvider::shared().icon(u"chevron.left", roles.secondaryText(), 14));
    back->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;padding:8px;}"));
    ColorRoles::setTextColor(back, roles.secondaryText());
    connect(back, &QToolButton::clicked, this, &ProjectListView::pop);
    column->addWidget(back, 0, Qt::AlignLeft);
    QWidget* screen = m_services.makeProjectDetail ? m_services.makeProjectDetail(projectId, name, page)
                                                   : makeProjectPlaceholderPage(name, page);
    column->addWidget(screen, 1);
    if (auto* detail = qobject_cast<ProjectDetailView*>(screen))
        connect(detail, &ProjectDetailView::dismissRequested, this, [this, page = QPointer<QWidget>(page)] {
            // Pops only when the asking page is still the top one. With the list and this page the
            // count is 2, and index 1 must be this page. If another page lies above it, or the
            // page is deleted and the QPointer is null, the request is ignored rather than closing
            // the wrong page.
            if (page && m_stack->count() > 1 && m_stack->widget(m_stack->count() - 1) == page)
                pop();
        });
    m_stack->addWidget(page);
    m_stack->setCurrentWidget(page);
}

void ProjectListView::pop()
{
    popPushedPage(*m_stack);
}

void ProjectListView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, as when a minimised window is restored,
    // and are skipped. The requests are consumed each time the application itself shows the view,
    // not just the first time.
    if (!event->spontaneous()) {
        m_appeared = true;
        m_model->consumeMacNavRequests();
    }
}

bool ProjectListView::event(QEvent* e)
{
    if (e->type() == environmentChangeEventType())
        applyColors();
    return QWidget::event(e);
}

// The icons are fetched already tinted, so a new theme means asking for them again. m_share and
// m_search are used unchecked, so buildRoot must have run.
void ProjectListView::applyColors()
{
    const ColorRoles roles = ColorRoles::of(this);
    const QColor icon = roles.quietText();
    m_share->setIcon(IconProvider::shared().icon(u"person.2", icon, 20));
    m_search->setIcon(IconProvider::shared().icon(u"magnifyingglass", icon, 20));
    if (m_pinnedTitle)
        ColorRoles::setTextColor(m_pinnedTitle, roles.accentMark());
    // The cast gives null for a null m_footer, so a view with a fixed mode, which has no link,
    // skips this block.
    if (auto* link = qobject_cast<QToolButton*>(m_footer)) {
        link->setIcon(IconProvider::shared().icon(u"trash", roles.secondaryText(), 14));
        link->setStyleSheet(
            QStringLiteral("QToolButton{border:none;background:transparent;padding:10px;font-size:14px;}"));
        ColorRoles::setTextColor(link, roles.secondaryText());
    }
}

// `finished` covers a normal close and `destroyed` a sheet deleted without one. Both can fire for
// the same sheet, so onClose may run twice and has to be harmless the second time.
void ProjectListView::presentSheet(QDialog* sheet, std::function<void()> onClose)
{
    connect(sheet, &QDialog::finished, this, [onClose] { onClose(); });
    connect(sheet, &QObject::destroyed, this, [onClose] { onClose(); });
    SheetPresenter& sheets = SheetPresenter::orWindowModal(m_services.rows.sheets);
    sheets.presentSheet(sheet, window());
}

// Opens a sheet when its state is set and its QPointer is null. After a click on search, the first
// stateChanged finds the flag set and no sheet, and makes one; the next finds the sheet and does
// nothing. The pointer turns null when the dialog is deleted. Clearing the state does not close an
// open sheet here.
void ProjectListView::syncPresentations()
{
    ProjectListModel& m = *m_model;
    TemplatesTabModel& t = m.templates();
    if (m.showingNewProject() && !m_newProjectSheet) {
        NewProjectModel::Services s{m_services.model.store, m_services.model.share, m_services.rows.scheduler,
                                    m_services.model.clock};
        m_newProjectSheet = new NewProjectView(s, this);
        presentSheet(m_newProjectSheet, [this] {
            if (m_model->showingNewProject())
                m_model->setShowingNewProject(false);
        });
    }
    if (m.showingSearch() && !m_searchSheet) {
        m_searchSheet = new SearchView(m_services.rows, this);
        presentSheet(m_searchSheet, [this] {
            if (m_model->showingSearch())
                m_model->setShowingSearch(false);
        });
    }
    if (m.activeShareManagement() && !m_shareSheet) {
        const ShareManagementDestination d = *m.activeShareManagement();
        m_shareSheet = m_services.makeShareManagement
                           ? m_services.makeShareManagement(d, this)
                           : new PlaceholderSheet(d == ShareManagementDestination::projects ? tr("Shared Projects")
                                                                                            : tr("Shared Templates"),
                                                  QStringLiteral("projects_sheet_shareManagement"), this);
        presentSheet(m_shareSheet, [this] { m_model->setActiveShareManagement(std::nullopt); });
    }
    if ((t.selectedTemplate() || t.showingNewTemplate()) && !m_templateSheet) {
        // One sheet serves both cases: an empty value stands for a new template.
        const std::optional<TaskTemplate> chosen = t.selectedTemplate();
        m_templateSheet = m_services.makeTemplateSheet
                              ? m_services.makeTemplateSheet(chosen, this)
                              : new PlaceholderSheet(chosen ? chosen->name : tr("New Template"),
                                                     QStringLiteral("projects_sheet_template"), this);
        presentSheet(m_templateSheet, [this] {
            TemplatesTabModel& tabs = m_model->templates();
            // Both states can have opened this sheet, so both are cleared; one left set would open
            // it again at a later stateChanged.
            if (tabs.selectedTemplate())
                tabs.setSelectedTemplate(std::nullopt);
            if (tabs.showingNewTemplate())
                tabs.setShowingNewTemplate(false);
        });
    }
    askConfirmations();
    askPrompts();
}

void ProjectListView::askConfirmations()
{
    ProjectListModel& m = *m_model;
    TemplatesTabModel& t = m.templates();
    ConfirmationPresenter& confirm = ConfirmationPresenter::orWindowModal(m_services.confirmations);
    auto ask = [&](bool& asking, const QString& title, const QString& message, const QString& confirmText,
                   std::function<void()> yes, std::function<void()> no) {
        // Set before the presenter is called, so a stateChanged that arrives while the question is
        // up does not ask it again. Each kind of question has its own flag and does not hold up
        // the others.
        asking = true;
        ConfirmationRequest request;
        request.title = title;
        request.message = message;
        request.confirmText = confirmText;
        request.parent = this;
        // The callbacks may run after this function has returned. That works because `asking`
        // refers to a member of the view, not a local, and `yes` and `no` are copied.
        confirm.confirm(
            request,
            [&asking, yes] {
                // Lowered before the answer is acted on: the model call may raise stateChanged and
                // lead back here, and a new question of this kind must then be free to open.
                asking = false;
                yes();
            },
            [&asking, no] {
                asking = false;
                no();
            });
    };
    if (m.projectToConfirmDelete() && !m_askingDeleteProject)
        ask(
            m_askingDeleteProject, tr("Delete Project"),
            tr("Are you sure? This will delete all tasks for the project."), tr("Delete"),
            [this] { m_model->confirmDeleteProject(); }, [this] { m_model->cancelDeleteProject(); });
    if (m.projectToConfirmLeave() && !m_askingLeaveProject)
        ask(
            m_askingLeaveProject, tr("Leave Project"),
            tr("Are you sure you want to leave this project? You will lose access to its tasks."), tr("Leave"),
            [this] { m_model->confirmLeaveProject(); }, [this] { m_model->cancelLeaveProject(); });
    if (t.templateToConfirmDelete() && !m_askingDeleteTemplate)
        ask(
            m_askingDeleteTemplate, tr("Delete Template"), tr("Are you sure you want to delete this template?"),
            tr("Delete"), [this] { m_model->templates().confirmDeleteTemplate(); },
            [this] { m_model->templates().cancelDeleteTemplate(); });
    if (t.starterTemplateToConfirmDelete() && !m_askingHideStarter)
        ask(
            m_askingHideStarter, tr("Delete Starter Template"),
            tr("Are you sure you want to remove this starter template?"), tr("Delete"),
            [this] { m_model->templates().confirmHideStarter(); },
            [this] { m_model->templates().cancelHideStarter(); });
}

void ProjectListView::askPrompts()
{
    ProjectListModel& m = *m_model;
    TemplatesTabModel& t = m.templates();
    AlertPresenter& alerts = alertsOf(m_services.alerts);
    using Role = PromptButton::Role;
    const QString groupName = tr("Group name");
    const QList<PromptButton> newButtons{{tr("Cancel"), Role::cancel}, {tr("Create"), Role::none}};
    // The order is tied to the action lists below: in an edit prompt 0 is cancel, 1 delete and 2
    // save. Moving a button means moving its action too.
    const QList<PromptButton> editButtons{
        {tr("Cancel"), Role::cancel}, {tr("Delete Group"), Role::destructive}, {tr("Save"), Role::none}};
    // `actions` answers the buttons in order; the first (cancel) also answers
    // a prompt closed without a button.
    auto ask = [&](bool& asking, const QString& title, const QString& message, const QString& name,
                   const QList<PromptButton>& buttons, std::function<void(const QString&)> setName,
                   QList<std::function<void()>> actions) {
        asking = true;
        alerts.showPrompt({title, message, name, groupName, buttons, this},
                          [&asking, setName, actions](int button, const QString& text) {
                              asking = false;
                              // The actions take no argument, so the typed name has to be in the
                              // model before one runs. This happens on cancel as well.
                              setName(text);
                              // value() falls back to the first action for an index outside the
                              // list. With the three edit actions, 2 runs save, while -1 runs
                              // cancel.
                              actions.value(button, actions.first())();
                          });
    };
    if (m.showingNewGroup() && !m_promptNewGroup)
        ask(m_promptNewGroup, tr("New Project Group"), tr("Enter a name for the new group."), m.newGroupName(),
            newButtons, [this](const QString& text) { m_model->setNewGroupName(text); },
            {[this] { m_model->cancelNewGroup(); }, [this] { m_model->createGroup(); }});
    if (m.editingGroup() && !m_promptEditGroup)
        ask(m_promptEditGroup, tr("Edit Group"),
            tr("Rename or delete this group. Deleting moves its projects to the default group."), m.editGroupName(),
            editButtons, [this](const QString& text) { m_model->setEditGroupName(text); },
            {[this] { m_model->cancelEditGroup(); }, [this] { m_model->deleteEditingGroup(); },
             [this] { m_model->saveEditingGroup(); }});
    if (t.showingNewTemplateGroup() && !m_promptNewTemplateGroup)
        ask(m_promptNewTemplateGroup, tr("New Template Group"), tr("Enter a name for the new template group."),
            t.newTemplateGroupName(), newButtons,
            [this](const QString& text) { m_model->templates().setNewTemplateGroupName(text); },
            {[this] { m_model->templates().cancelNewTemplateGroup(); },
             [this] { m_model->templates().createTemplateGroup(); }});
    if (t.editingTemplateGroup() && !m_promptEditTemplateGroup)
        ask(m_promptEditTemplateGroup, tr("Edit Template Group"),
            tr("Rename or delete this group. Deleting moves its templates to the default group."),
            t.editTemplateGroupName(), editButtons,
            [this](const QString& text) { m_model->templates().setEditTemplateGroupName(text); },
            {[this] { m_model->templates().cancelEditTemplateGroup(); },
             [this] { m_model->templates().deleteEditingTemplateGroup(); },
             [this] { m_model->templates().saveEditingTemplateGroup(); }});
    if (t.editingStarterTemplateGroup() && !m_promptStarterGroup)
        ask(m_promptStarterGroup, tr("Starter Templates"),
            tr("Rename this group or delete it to hide all starter templates."), t.editStarterTemplateGroupName(),
            editButtons, [this](const QString& text) { m_model->templates().setEditStarterTemplateGroupName(text); },
            {[this] { m_model->templates().cancelStarterGroup(); },
             [this] { m_model->templates().deleteStarterGroup(); },
             [this] { m_model->templates().saveStarterGroup(); }});
}

} // namespace mk
