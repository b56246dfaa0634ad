/*
 * Assembles the project screen and keeps it in step with its model, which holds the view mode,
 * filters, selection and loading state. Clicks call setters on the model, and its signals lead
 * back here: changed refills the list, stateChanged updates the title, filter bar, page and
 * toolbar, and selectionChanged drives the bulk bar. The list asks makePiece for the widgets of
 * its entries, so section headers, toggles and selectable rows are wired to the model there.
 * Sheets go through present, whatever opened them. The model has to exist before the build
 * functions run, because they ask it whether this is the Inbox and which project it shows.
 */
#include "ui/projects/ProjectDetailView.h"

#include "ui/components/ProjectChoiceName.h"

#include "platform/Clock.h"
#include "platform/Settings.h"
#include "ui/components/AfterShow.h"
#include "ui/components/AppearanceColors.h"
#include "ui/components/BulkDeleteConfirmation.h"
#include "ui/components/ColorRoles.h"
#include "ui/components/ConfirmationPresenter.h"
#include "ui/components/IconProvider.h"
#include "ui/components/Identifier.h"
#include "ui/components/PixelFont.h"
#include "ui/components/PlainLabel.h"
#include "ui/components/SheetPresenter.h"
#include "ui/components/TaskEditorPresenter.h"
#include "ui/components/TaskListView.h"
#include "ui/components/ThemedBackground.h"
#include "ui/inputbar/InputBarStore.h"
#include "ui/inputbar/ListInputBarServices.h"
#include "ui/inputbar/TaskInputBar.h"
#include "ui/notes/NoteEditSheet.h"
#include "ui/projects/ProjectDetailFilterBar.h"
#include "ui/projects/ProjectDetailModel.h"
#include "ui/projects/ProjectDetailPieces.h"
#include "ui/projects/ProjectNotesTab.h"
#include "ui/projects/ProjectsStore.h"
#include "ui/tasks/AllTasksListPieces.h"
#include "ui/tasks/BulkActionBar.h"
#include "ui/tasks/SelectableTaskRow.h"
#include "ui/templates/TemplatePickerSheet.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QButtonGroup>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace mk {

namespace {

// An icon alone, heard as `spokenName` (those that change with the state
// are renamed with their icon).
QToolButton* toolbarButton(const QString& identifier, const QString& spokenName, QWidget* parent)
{
    auto* b = identified(new QToolButton(parent), identifier, spokenName);
    b->setAutoRaise(true);
    b->setIconSize(QSize(20, 20));
    b->setCursor(Qt::PointingHandCursor);
    // The menu-indicator rule removes the small arrow Qt would draw on a button that has a menu,
    // as the More button does.
    b->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 4px; }"
                                    " QToolButton::menu-indicator { image: none; }"));
    return b;
}

// The picker's two segments side by side in one rounded frame.
QPushButton* segment(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setCheckable(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setAccessibleName(text);
    b->setFont(pixelFont(b->font(), 13, QFont::Medium));
    return b;
}

} // namespace

ProjectDetailView::ProjectDetailView(Services services, std::optional<QString> projectId, QString projectName,
                                     QWidget* parent)
    : QWidget(parent), m_services(std::move(services)), m_name(std::move(projectName))
{
    // The store and settings are dereferenced just below, so both are required; the other services
    // are checked or given a fallback where they are used.
    Q_ASSERT(m_services.rows.store && m_services.rows.settings);
    setObjectName(QStringLiteral("projectDetail_view"));
    const Clock& clock = Clock::orSystem(m_services.rows.clock);
    // Created before the header, picker and tasks page, whose builders read isInbox() and
    // projectId() from it. As a child of this view it lives as long as the lambdas that capture
    // the view.
    m_model = new ProjectDetailModel(*m_services.rows.store, *m_services.rows.settings, clock, projectId, this);
    syncAccount();
    ThemedBackground::apply(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addWidget(buildPicker());
    m_pages = new QStackedWidget(this);
    m_pages->addWidget(buildTasksPage());
    m_notes = new ProjectNotesTab(*m_services.rows.store, projectId, m_pages);
    m_pages->addWidget(m_notes);
    layout->addWidget(m_pages, 1);

    connect(m_notes, &ProjectNotesTab::noteOpened, this, [this](const MKNote& n) { openNote(n); });
    connect(m_notes, &ProjectNotesTab::newNoteRequested, this, [this] { openNote(std::nullopt); });
    connect(m_model, &ProjectDetailModel::changed, this, &ProjectDetailView::refresh);
    connect(m_model, &ProjectDetailModel::stateChanged, this, &ProjectDetailView::syncState);
    // A board whose tasks are on their way shows the list's "Loading tasks...".
    connect(m_model, &ProjectDetailModel::changed, this, [this] {
        // syncState records the loading flag in m_boardHeld, so this runs it when loading starts
        // or ends and not on each change of the tasks. Without it a kanban project would stay on
        // the list after its tasks arrived, unless stateChanged happened to fire.
        if (m_model->isLoading() != m_boardHeld)
            syncState();
    });
    connect(m_model, &ProjectDetailModel::selectionChanged, this, &ProjectDetailView::syncSelection);
    connect(m_model, &ProjectDetailModel::projectGone, this, [this] {
        // The flag lets the dismissal out once, however often the model reports the project gone,
        // so the owner is not asked to pop the same screen twice.
        if (m_dismissed)
            return;
        m_dismissed = true;
        emit dismissRequested();
    });
    // Comes after the connections, so that changes it makes reach the view. The explicit calls
    // below then bring every part up to date even if the model emitted nothing. applyColors needs
    // the header, menu and picker to be built already.
    m_model->adoptDefaultView();
    refresh();
    syncState();
    syncSelection();
    applyColors();
}

ProjectDetailView::~ProjectDetailView() = default;

QWidget* ProjectDetailView::buildHeader()
{
    m_header = new QWidget(this);
    auto* h = new QHBoxLayout(m_header);
    h->setContentsMargins(16, 4, 12, 4);
    h->setSpacing(4);
    QLabel* title = makePlainLabel(m_name, 28, QFont::Bold, m_header);
    title->setObjectName(QStringLiteral("projectDetail_text_title"));
    h->addWidget(title, 1);

    // The Inbox gets the no-date button and a project gets the view mode button. The member for
    // the other one stays null, which syncToolbarIcons checks before touching it.
    if (m_model->isInbox()) {
        m_noDateButton = toolbarButton(QStringLiteral("projectDetail_button_toggleNoDate"),
                                       tr("Show Tasks Without a Date"), m_header);
        connect(m_noDateButton, &QToolButton::clicked, this,
                [this] { m_model->setShowNoDate(!m_model->showNoDate()); });
        h->addWidget(m_noDateButton);
    }
    m_filterButton = toolbarButton(QStringLiteral("projectDetail_button_filter"), tr("Filter"), m_header);
    connect(m_filterButton, &QToolButton::clicked, this,
            [this] { m_model->setShowFilterBar(!m_model->showFilterBar()); });
    h->addWidget(m_filterButton);
    if (!m_model->isInbox()) {
        m_viewModeButton = toolbarButton(QStringLiteral("projectDetail_button_viewMode"), tr("Show as Board"),
                                         m_header);
        connect(m_viewModeButton, &QToolButton::clicked, this, [this] {
            m_model->setViewMode(m_model->viewMode() == ProjectViewMode::list ? ProjectViewMode::kanban
                                                                              : ProjectViewMode::list);
        });
        h->addWidget(m_viewModeButton);
    }
    m_moreButton = toolbarButton(QStringLiteral("projectDetail_button_moreMenu"), tr("More"), m_header);
    m_moreButton->setPopupMode(QToolButton::InstantPopup);
    m_menu = new QMenu(m_moreButton);
    // The order in which items are added matters: applyColors assigns icons by position, so a new
    // or moved item needs the same change in its icon list.
    const auto item = [this](const QString& text, const QString& identifier, auto action) {
        QAction* a = m_menu->addAction(text);
        a->setObjectName(identifier);
        connect(a, &QAction::triggered, this, action);
        return a;
    };
    item(QStringLiteral("Use Template"), QStringLiteral("projectDetail_button_useTemplate"),
         [this] { present(new TemplatePickerSheet(m_services.rows, m_model->projectId(), nullptr)); });
    item(QStringLiteral("Select Tasks"), QStringLiteral("projectDetail_button_selectTasks"),
         [this] { m_model->setSelecting(true); });
    // The factory and the project id are tested when the item is triggered, since either may be
    // absent. syncState hides the item unless the project is shared.
    m_activityAction = item(QStringLiteral("Activity"), QStringLiteral("projectDetail_button_activity"), [this] {
        if (m_services.makeActivity && m_model->projectId())
            present(m_services.makeActivity(*m_model->projectId(), nullptr));
    });
    m_settingsAction = item(QStringLiteral("Project Settings"), QStringLiteral("projectDetail_button_projectSettings"),
                            [this] { showSettings(); });
    // QToolButton does not take ownership of a menu set this way; the menu is freed because it was
    // created as the button's child.
    m_moreButton->setMenu(m_menu);
    h->addWidget(m_moreButton);
    return m_header;
}

QWidget* ProjectDetailView::buildPicker()
{
    auto* outer = new QWidget(this);
    auto* h = new QHBoxLayout(outer);
    h->setContentsMargins(16, 8, 16, 8);
    // The style sheet in applyColors selects the frame by this identifier, so renaming it here
    // alone would lose the frame's look.
    m_picker = identified(new QWidget(outer), QStringLiteral("projectDetail_picker_contentTab"),
                          QStringLiteral("Content"));
    auto* segments = new QHBoxLayout(m_picker);
    segments->setContentsMargins(2, 2, 2, 2);
    segments->setSpacing(2);
    m_tabs = new QButtonGroup(m_picker);
    m_tabs->setExclusive(true);
    QPushButton* tasks = segment(QStringLiteral("Tasks"), m_picker);
    tasks->setObjectName(QStringLiteral("tasks"));
    QPushButton* notes = segment(QStringLiteral("Notes"), m_picker);
    notes->setObjectName(QStringLiteral("notes"));
    tasks->setChecked(true);
    m_tabs->addButton(tasks, 0);
    m_tabs->addButton(notes, 1);
    segments->addWidget(tasks, 1);
    segments->addWidget(notes, 1);
    h->addWidget(m_picker);
    // idClicked comes from user clicks and not from setChecked, so showTab can check a segment
    // itself without calling back into this handler. The ids 0 and 1 match the page order in
    // m_pages.
    connect(m_tabs, &QButtonGroup::idClicked, this,
            [this](int id) { showTab(id == 0 ? QStringLiteral("tasks") : QStringLiteral("notes")); });
    return outer;
}

QWidget* ProjectDetailView::buildTasksPage()
{
    m_tasksPage = new QWidget(this);
    auto* v = new QVBoxLayout(m_tasksPage);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    m_filterScroll = new QScrollArea(m_tasksPage);
    m_filterScroll->setObjectName(QStringLiteral("projectDetail_view_filterScroll"));
    m_filterScroll->setFrameShape(QFrame::NoFrame);
    m_filterScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_filterScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar fills the width when there is room and can be scrolled sideways when there is not,
    // with both scroll bars hidden. Its height is fixed from the size hint below, so the tasks
    // page does not stretch it.
    m_filterScroll->setWidgetResizable(true);
    m_filterBar = new ProjectDetailFilterBar(*m_model, m_filterScroll);
    m_filterScroll->setWidget(m_filterBar);
    m_filterScroll->setFixedHeight(m_filterBar->sizeHint().height());
    v->addWidget(m_filterScroll);

    m_content = new QStackedWidget(m_tasksPage);
    m_listHolder = new QWidget(m_content);
    auto* holder = new QVBoxLayout(m_listHolder);
    holder->setContentsMargins(0, 8, 0, 0);
    m_list = new TaskListView(m_services.rows, m_listHolder);
    m_list->setObjectName(QStringLiteral("projectDetail_list"));
    m_list->setRowActions([this](const MKTask& t) { m_model->toggleCompletion(t); },
                          [this](const MKTask& t) { openTask(t); });
    m_list->setPieceFactory([this](const TaskListEntry& e, QWidget* p) { return makePiece(e, p); });
    holder->addWidget(m_list);
    // A child of the holder but not in its layout, so it floats over the list and takes no space
    // from it. placeBulkBar therefore sets its geometry by hand. The explicit hide() also gives
    // syncSelection the isHidden() state from which it recognises a first appearance.
    m_bulkBar = new BulkActionBar(QStringLiteral("projectDetail"), false, m_listHolder);
    m_bulkBar->hide();
    // Installed once the bulk bar exists, because a resize of the holder moves that bar.
    m_listHolder->installEventFilter(this);
    m_content->addWidget(m_listHolder);
    v->addWidget(m_content, 1);

    m_inputStore = new FirestoreInputBarStore(*m_services.rows.store, this);
    m_inputBar = identified(new TaskInputBar(listInputBarServices(m_inputStore, m_services.rows, m_services.nav),
                                             m_model->projectId(), {}, m_tasksPage),
                            QStringLiteral("projectDetail_view_taskInputBar"));
    // One draft per project, the Inbox's under its own key.
    m_inputBar->keepDraftUnder(settingsKeys::projectInputDraft(m_model->projectId().value_or(QStringLiteral("inbox"))));
    v->addWidget(m_inputBar);

    connect(m_bulkBar, &BulkActionBar::completeClicked, this, [this] { m_model->bulkComplete(); });
    connect(m_bulkBar, &BulkActionBar::deleteClicked, this, &ProjectDetailView::confirmBulkDelete);
    connect(m_bulkBar, &BulkActionBar::doneClicked, this, [this] { m_model->setSelecting(false); });
    return m_tasksPage;
}

// Picks the widget for one list entry by testing its kind first, then its key, and last whether it
// carries a task. Keys of inbox pieces are a fixed prefix followed by an id, and the entry's text
// holds the values to show. Clicks go to the model, whose signals then update the list, so no
// piece changes its own state. An entry that matches nothing yields null.
QWidget* ProjectDetailView::makePiece(const TaskListEntry& entry, QWidget* parent)
{
    if (entry.kind == TaskListEntry::Kind::loading)
        return identified(makeLoadingPiece(parent), QStringLiteral("projectDetail_view_loading"));
    if (entry.kind == TaskListEntry::Kind::zeroScreen)
        return makeEmptyStatePiece(parent, {QStringLiteral("projectDetail_view_emptyState"),
                                            m_model->isInbox() ? QStringLiteral("tray") : QStringLiteral("folder"),
                                            QStringLiteral("No tasks yet"),
                                            QStringLiteral("Add a task below to get started."), 16});
    if (entry.key == ProjectDetailModel::kCompletedToggleKey) {
        auto* toggle = new CompletedToggle(parent);
        identified(toggle->button(), QStringLiteral("projectDetail_button_toggleCompleted"));
        toggle->setState(m_model->completedCount(), m_model->showCompleted());
        // The new value is worked out from the model at the time of the click, not from what the
        // toggle showed when it was built.
        connect(toggle, &CompletedToggle::toggled, this,
                [this] { m_model->setShowCompleted(!m_model->showCompleted()); });
        return toggle;
    }
    if (entry.key.startsWith(ProjectDetailModel::kInboxHeaderPrefix)) {
        // The id is copied out and captured by value, as the entry is just a reference that need
        // not outlive this call.
        const QString id = entry.key.mid(ProjectDetailModel::kInboxHeaderPrefix.size());
        // The text has four fields separated by the control character 0x1f: name, open count, done
        // count and collapsed flag. Fields of 3, 0 and 1 after the name mean three open, none
        // done, collapsed. value() gives an empty string for a missing field, so a short text
        // reads as zero counts and an expanded section instead of failing.
        const QStringList parts = entry.text.split(QChar(0x1f));
        auto* header = new InboxSectionHeader(parts.value(0), parts.value(1).toInt(), parts.value(2).toInt(),
                                              parts.value(3) == u"1", parent);
        connect(header, &QAbstractButton::clicked, this, [this, id] { m_model->toggleInboxCollapsed(id); });
        return header;
    }
    if (entry.key.startsWith(ProjectDetailModel::kInboxEmptyPrefix))
        return makeInboxNoTasksLine(parent);
    if (entry.key.startsWith(ProjectDetailModel::kInboxCompletedPrefix)) {
        const QString id = entry.key.mid(ProjectDetailModel::kInboxCompletedPrefix.size());
        // The text is the count, a colon and the state: "4:open" gives a count of 4 with the tasks
        // shown, and any other ending means hidden.
        auto* toggle = new InboxCompletedToggle(entry.text.section(u':', 0, 0).toInt(), entry.text.endsWith(u":open"),
                                                parent);
        connect(toggle, &QAbstractButton::clicked, this, [this, id] { m_model->toggleInboxCompleted(id); });
        return toggle;
    }
    if (!entry.task.id.isEmpty()) {
        auto* row = new SelectableTaskRow(parent);
        // The row starts with the current selection because the signal connected below reports
        // later changes only.
        row->setTask(entry.task, m_model->isSelected(entry.task.id));
        connect(row, &SelectableTaskRow::clickedWith, this,
                [this](const MKTask& t, Qt::KeyboardModifiers) { m_model->toggleSelected(t.id); });
        // With the row as context object, Qt drops this connection when the row is destroyed, so
        // rebuilt lists leave no handlers behind. It updates the mark in place, without refilling
        // the list.
        connect(m_model, &ProjectDetailModel::selectionChanged, row,
                [this, row] { row->setSelected(m_model->isSelected(row->task().id)); });
        return row;
    }
    return nullptr;
}

void ProjectDetailView::refresh()
{
    m_list->setEntries(m_model->entries());
}

void ProjectDetailView::syncState()
{
    // The name the list opened the screen with goes stale once the project is
    // renamed (here in its settings, or by a member elsewhere).
    if (auto* title = m_header->findChild<QLabel*>(QStringLiteral("projectDetail_text_title"))) {
        const std::optional<Project> current = m_model->project();
        // Until the store has the project, and for the Inbox if the model gives none, the name
        // passed to the constructor stands in.
        title->setText(current ? projectChoiceName(*current, m_model->store().effectiveUid()) : m_name);
    }
    m_filterScroll->setVisible(m_model->showFilterBar());
    styleFilterBar();
    // Recorded before the page is chosen, both to hold the board back and to let the changed
    // handler notice when loading flips.
    m_boardHeld = m_model->isLoading();
    // Three conditions must hold: kanban mode, a real project and tasks that have arrived.
    // Otherwise the list is shown, even if kanban is the chosen mode.
    const bool board = m_model->viewMode() == ProjectViewMode::kanban && m_model->projectId() && !m_boardHeld;
    // The board is built the first time it is needed and kept, so switching back and forth reuses
    // it and a visit that stays on the list never pays for it.
    if (board && !m_board) {
        m_board = m_services.makeBoard ? m_services.makeBoard(*m_model->projectId(), m_content) : nullptr;
        // An empty widget replaces a missing board, so setCurrentWidget gets a valid page and the
        // factory is not asked again on each sync.
        if (!m_board)
            m_board = new QWidget(m_content);
        m_board->setObjectName(m_board->objectName().isEmpty() ? QStringLiteral("projectDetail_view_board")
                                                               : m_board->objectName());
        m_content->addWidget(m_board);
    }
    m_content->setCurrentWidget(board ? m_board : m_listHolder);
    const std::optional<Project> p = m_model->project();
    // Activity needs the project's record to see that it is shared, whereas settings need just an
    // id, as showSettings can cope with a project the store lacks.
    m_activityAction->setVisible(m_model->projectId() && p && p->isShared);
    m_settingsAction->setVisible(m_model->projectId().has_value());
    syncToolbarIcons();
}

// Shows the bulk bar while selecting with at least one task chosen. Selection mode with a count of
// 0 hides it again, so the bar comes and goes with the first and last pick.
void ProjectDetailView::syncSelection()
{
    const int count = int(m_model->selectedTaskIds().size());
    m_bulkBar->setCount(count);
    const bool show = m_model->isSelecting() && count > 0;
    // Must be read before setVisible. isHidden() tells whether the bar itself was hidden, while
    // isVisible() would also be false whenever the Notes tab covers it. Going from one to two
    // selected tasks is thus not an appearance and does not replay the slide.
    const bool appearing = show && m_bulkBar->isHidden();
    m_bulkBar->setVisible(show);
    if (!show)
        return;
    // Placed before the animation is set up, because its end value is the position set here.
    placeBulkBar();
    m_bulkBar->raise();
    // While the screen itself is not showing, the bar is simply put in place.
    if (appearing && isVisible()) {
        // Slides up from under the bottom edge.
        auto* slide = new QPropertyAnimation(m_bulkBar, "pos", m_bulkBar);
        slide->setDuration(200);
        slide->setEasingCurve(QEasingCurve::OutCubic);
        // Starts one bar height lower, just outside the holder: with a holder 600 high and a bar
        // of 48, y runs from 600 up to 552.
        slide->setStartValue(m_bulkBar->pos() + QPoint(0, m_bulkBar->height()));
        slide->setEndValue(m_bulkBar->pos());
        slide->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void ProjectDetailView::placeBulkBar()
{
    const int h = m_bulkBar->sizeHint().height();
    // Spans the holder's full width along its bottom edge, so the holder's current size decides
    // the result and each resize calls for a new placement.
    m_bulkBar->setGeometry(0, m_listHolder->height() - h, m_listHolder->width(), h);
}

bool ProjectDetailView::eventFilter(QObject* watched, QEvent* event)
{
    // Qt has updated the widget's size by the time it sends the resize event, so placeBulkBar
    // reads the new height. The event is passed on, not consumed, and the holder's layout still
    // gets it.
    if (watched == m_listHolder && event->type() == QEvent::Resize)
        placeBulkBar();
    return QWidget::eventFilter(watched, event);
}

void ProjectDetailView::showTab(const QString& tab)
{
    // Any value other than "notes" selects Tasks. The button is checked here too, so that calls
    // from code keep the picker and the page together.
    const bool notes = tab == u"notes";
    m_tabs->button(notes ? 1 : 0)->setChecked(true);
    m_pages->setCurrentIndex(notes ? 1 : 0);
}

void ProjectDetailView::openTask(const MKTask& task)
{
    if (m_services.rows.editor)
        m_services.rows.editor->openEditor(task);
}

// An existing note opens for editing, and nullopt starts a new one in this project.
void ProjectDetailView::openNote(std::optional<MKNote> note)
{
    NoteEditSheet::Services s{m_services.rows.store, m_services.rows.clock, m_services.confirmations};
    present(new NoteEditSheet(s, std::move(note), m_model->projectId(), nullptr));
}

void ProjectDetailView::showSettings()
{
    const std::optional<Project> p = m_model->project();
    QDialog* sheet = nullptr;
    // The factory gets a copy of the project as the store has it now. Without a project or a
    // factory, or if the factory returns null, the plain dialog below is used, so the size calls
    // always have a sheet to work on.
    if (p && m_services.makeSettingsSheet)
        sheet = m_services.makeSettingsSheet(p->id, *p, nullptr);
    if (!sheet)
        sheet = new QDialog; // the empty sheet of a project the store does not have
    sheet->setMinimumSize(480, 440);
    sheet->setMaximumSize(600, 600);
    sheet->resize(520, 560);
    present(sheet);
}

void ProjectDetailView::present(QDialog* sheet)
{
    // The factories are supplied from outside and may return null, in which case nothing opens.
    if (!sheet)
        return;
    // Sheets are created without a parent and handed over here together with the top-level window
    // they belong to.
    SheetPresenter& sheets = SheetPresenter::orWindowModal(m_services.rows.sheets);
    sheets.presentSheet(sheet, window());
}

void ProjectDetailView::confirmBulkDelete()
{
    // The count in the question is the selection when it is asked. No ids are captured: on
    // confirmation the model deletes by its own state. QPointer turns null when the view is
    // destroyed, so an answer that comes after that does nothing.
    askBulkDelete(ConfirmationPresenter::orWindowModal(m_services.confirmations), m_model->selectedTaskIds().size(),
                  QStringLiteral("The selected tasks will be moved to Recently Deleted for 7 days."),
                  QStringLiteral("projectDetail"), this, [self = QPointer<ProjectDetailView>(this)] {
                      if (self)
                          self->m_model->bulkDelete();
                  });
}

void ProjectDetailView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Repeats the constructor's steps on each show, in the same order: the account is set first,
    // then the default view is adopted.
    runAfterShow(this, [this] {
        syncAccount();
        m_model->adoptDefaultView();
    });
}

void ProjectDetailView::syncAccount()
{
    std::optional<QString> uid = environmentAccountUid(this);
    // The account from the widget's environment wins; the store's effective user fills in when the
    // environment has none.
    m_model->setAccountUid(uid ? uid : m_model->store().effectiveUid());
}

bool ProjectDetailView::event(QEvent* event)
{
    // Both the account and the colours are read from the environment, so one change event
    // refreshes the two. It still goes on to QWidget afterwards.
    if (event->type() == environmentChangeEventType()) {
        syncAccount();
        applyColors();
    }
    return QWidget::event(event);
}

void ProjectDetailView::syncToolbarIcons()
{
    const AppearanceColors c = AppearanceColors::of(this);
    const IconProvider& icons = IconProvider::shared();
    if (m_noDateButton) {
        const bool on = m_model->showNoDate();
        m_noDateButton->setIcon(icons.icon(on ? "tray.full.fill" : "tray", on ? c.emphasis : c.mutedText, 20));
        // The icon shows the current state while the spoken name says what a click will do.
        m_noDateButton->setAccessibleName(on ? tr("Hide Tasks Without a Date") : tr("Show Tasks Without a Date"));
    }
    // The shape and colour tell two things apart: the icon is filled while the bar is open or
    // filters are active, but accented just for active filters. An open bar without filters is
    // filled and muted; a closed bar with filters is filled and accented, so hidden filters still
    // show.
    const bool filled = m_model->showFilterBar() || m_model->filtersActive();
    m_filterButton->setIcon(
        icons.icon(filled ? "line.3.horizontal.decrease.circle.fill" : "line.3.horizontal.decrease.circle",
                   m_model->filtersActive() ? c.accent : c.mutedText, 20));
    m_filterButton->setAccessibleDescription(m_model->filtersActive() ? tr("Filter active") : QString());
    if (m_viewModeButton) {
        const bool list = m_model->viewMode() == ProjectViewMode::list;
        // Shows the mode a click leads to, not the current one: in list mode the button carries
        // the board icon.
        m_viewModeButton->setIcon(icons.icon(list ? "rectangle.split.3x1" : "list.bullet", c.mutedText, 20));
        m_viewModeButton->setAccessibleName(list ? tr("Show as Board") : tr("Show as List"));
    }
}

void ProjectDetailView::styleFilterBar()
{
    // Styled as it shows: most visits never open the filters, and the sheet
    // restyles every chip in the bar.
    if (!m_filterLookStale || !m_model->showFilterBar())
        return;
    // Cleared as the look is applied, so several theme changes with the bar closed cost a single
    // restyle when it opens; syncState calls this each time.
    m_filterLookStale = false;
    QColor barBackground = AppearanceColors::of(this).sheetBackground;
    barBackground.setAlphaF(0.95f);
    // The second selector reaches exactly two levels down, through the scroll area's viewport to
    // the filter bar, and so does not paint this background on the chips inside it. HexArgb
    // carries the 0.95 opacity set above.
    m_filterScroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: %1; }")
                                      .arg(barBackground.name(QColor::HexArgb)));
}

void ProjectDetailView::applyColors()
{
    syncToolbarIcons();
    const AppearanceColors c = AppearanceColors::of(this);
    const IconProvider& icons = IconProvider::shared();
    m_moreButton->setIcon(icons.icon("ellipsis.circle", c.mutedText, 20));
    // Through the palette: a style sheet would cost a parse and a restyle
    // each time the screen opens.
    if (auto* title = m_header->findChild<QLabel*>(QStringLiteral("projectDetail_text_title")))
        ColorRoles::setTextColor(title, c.primaryText);
    // Marked stale first, because styleFilterBar returns early otherwise. If the bar is closed the
    // mark stays until it opens.
    m_filterLookStale = true;
    styleFilterBar();
    // The frame is matched by name so that its border and fill do not spread to the segments
    // inside, which have their own rules.
    m_picker->setStyleSheet(
        QStringLiteral(
            "#projectDetail_picker_contentTab { background: %1; border: 1px solid %2; border-radius: 8px; }"
            " QPushButton { border: none; border-radius: 6px; padding: 4px 12px; color: %3; background: transparent; }"
            " QPushButton:checked { background: %4; color: %5; }")
            .arg(c.cardFill.name(QColor::HexArgb), c.cardOutline.name(QColor::HexArgb),
                 c.secondaryText.name(QColor::HexArgb), c.accent.name(QColor::HexArgb), QStringLiteral("#FFFFFFFF")));
    // In the order buildHeader adds the items: template, select, activity, settings. Hidden
    // actions keep their place in actions(), so hiding Activity does not shift the icon of the
    // settings item.
    const QString menuIcons[4] = {QStringLiteral("list.clipboard"), QStringLiteral("checkmark.circle"),
                                  QStringLiteral("clock.arrow.circlepath"), QStringLiteral("gearshape")};
    const QList<QAction*> actions = m_menu->actions();
    // Stops at the shorter of the two lists, so an extra menu item simply gets no icon.
    for (qsizetype i = 0; i < actions.size() && i < 4; ++i)
        actions[i]->setIcon(icons.menuIcon(m_menu, menuIcons[i]));
}

} // namespace mk
