/*
 * Lays out the header, search box, filter bar, task list and quick-add bar, and carries input and
 * state between them and the model. User actions call the model, and its signals return to three
 * handlers: changed refills the list, selectionChanged updates the bulk bar, and settingsChanged
 * updates the filter bar and the search field. The list asks back through makePiece and
 * rebindPiece for the widgets that are not ordinary rows. The bulk bar lies outside the layouts
 * and is placed by hand whenever the space under it changes. The model must be built first, since
 * the other parts read it while they are being made.
 */
#include "ui/tasks/AllTasksView.h"

#include "platform/Clock.h"
#include "ui/components/AppearanceColors.h"
#include "ui/components/BulkDeleteConfirmation.h"
#include "ui/components/ConfirmationPresenter.h"
#include "ui/components/IconProvider.h"
#include "ui/components/Identifier.h"
#include "ui/components/PlainLabel.h"
#include "ui/components/SheetPresenter.h"
#include "ui/components/TaskEditorPresenter.h"
#include "ui/components/TaskListView.h"
#include "ui/components/ThemedBackground.h"
#include "ui/inputbar/InputBarStore.h"
#include "ui/inputbar/ListInputBarServices.h"
#include "ui/inputbar/TaskInputBar.h"
#include "ui/tasks/AllTasksFilterBar.h"
#include "ui/tasks/AllTasksListPieces.h"
#include "ui/tasks/AllTasksModel.h"
#include "ui/tasks/AllTasksToolbar.h"
#include "ui/tasks/BulkActionBar.h"
#include "ui/tasks/BulkMoveSheet.h"
#include "ui/tasks/SelectableTaskRow.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace mk {

namespace {

// The search box draws its own rounded card behind the field.
class SearchBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppearanceColors c = AppearanceColors::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The insets repeat the outer part of the layout margins in buildSearch, so change both
        // together. The extra half pixel puts the one-pixel outline on whole pixels: a box 400
        // wide gets a card from x 16.5 to 383.5.
        const QRectF r = QRectF(rect()).adjusted(16.5, 8.5, -16.5, -4.5);
        QPainterPath path;
        path.addRoundedRect(r, 10, 10);
        p.fillPath(path, c.cardFill);
        p.setPen(QPen(c.cardOutline, 1));
        p.drawPath(path);
    }
};

// Sets two palette roles because a label draws its text with WindowText and a line edit with Text;
// one helper then serves the title and the search field.
void setTextColor(QWidget* w, const QColor& color)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    w->setPalette(p);
}

} // namespace

AllTasksView::AllTasksView(const Services& services, QWidget* parent) : QWidget(parent), m_services(services)
{
    // The caller must supply the store and the settings, as both are dereferenced below. The
    // editor may be null, and a plain click on a task then opens nothing.
    Q_ASSERT(services.rows.store && services.rows.settings);
    setObjectName(QStringLiteral("allTasks_view"));
    const Clock& clock = Clock::orSystem(services.rows.clock);
    m_model = new AllTasksModel(*services.rows.store, *services.rows.settings, clock, this);
    ThemedBackground::apply(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addWidget(buildSearch());
    m_filterBar = new AllTasksFilterBar(*m_model, this);
    layout->addWidget(m_filterBar);

    m_content = new QWidget(this);
    auto* contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    m_list = new TaskListView(services.rows, m_content);
    m_list->setObjectName(QStringLiteral("allTasks_list"));
    m_list->setRowActions([this](const MKTask& t) { onToggle(t); }, [this](const MKTask& t) { onTap(t); });
    m_list->setPieceFactory([this](const TaskListEntry& e, QWidget* p) { return makePiece(e, p); });
    m_list->setPieceRebinder([this](QWidget* piece, const TaskListEntry& e) { return rebindPiece(piece, e); });
    contentLayout->addWidget(m_list);
    // A child of the content widget but not of its layout, so the bar floats over the list and
    // takes no height from it.
    m_bulkBar = new BulkActionBar(m_content);
    m_bulkBar->hide();
    // The bulk bar has no layout to move it, so eventFilter watches for this widget's resizes.
    m_content->installEventFilter(this);
    layout->addWidget(m_content, 1);

    m_inputStore = new FirestoreInputBarStore(*services.rows.store, this);
    m_inputBar = identified(
        new TaskInputBar(listInputBarServices(m_inputStore, services.rows, services.nav), std::nullopt, {}, this),
        QStringLiteral("allTasks_view_taskInputBar"));
    m_inputBar->keepDraftUnder(settingsKeys::allTasksInputDraft);
    layout->addWidget(m_inputBar);

    connect(m_bulkBar, &BulkActionBar::completeClicked, this, [this] { m_model->bulkComplete(); });
    connect(m_bulkBar, &BulkActionBar::deleteClicked, this, &AllTasksView::confirmBulkDelete);
    connect(m_bulkBar, &BulkActionBar::moveClicked, this, &AllTasksView::showMoveSheet);
    connect(m_bulkBar, &BulkActionBar::doneClicked, this, [this] { m_model->finishSelecting(); });
    connect(m_model, &AllTasksModel::changed, this, &AllTasksView::refresh);
    connect(m_model, &AllTasksModel::selectionChanged, this, &AllTasksView::syncSelection);
    connect(m_model, &AllTasksModel::settingsChanged, this, [this] {
        m_filterBar->setVisible(m_model->showFilterBar());
        syncSearch();
    });
    // The signals connected above report only later changes, so the state the model already has is
    // applied once here.
    m_filterBar->setVisible(m_model->showFilterBar());
    refresh();
    syncSelection();
    syncSearch();
    applyColors();
}

AllTasksView::~AllTasksView() = default;

QWidget* AllTasksView::buildHeader()
{
    auto* header = new QWidget(this);
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(16, 12, 16, 4);
    m_title = makePlainLabel(QStringLiteral("All Tasks"), 28, QFont::Bold, header);
    m_title->setObjectName(QStringLiteral("allTasks_text_title"));
    h->addWidget(m_title);
    h->addStretch(1);
    m_toolbar = new AllTasksToolbar(*m_model, header);
    h->addWidget(m_toolbar);
    return header;
}

QWidget* AllTasksView::buildSearch()
{
    m_searchBox = new SearchBox(this);
    auto* h = new QHBoxLayout(m_searchBox);
    // Each sum is the gap from the widget to the painted card, then 10 of padding inside it: 26 at
    // the sides, 18 above and 14 below.
    h->setContentsMargins(16 + 10, 8 + 10, 16 + 10, 4 + 10);
    h->setSpacing(8);
    m_searchIcon = new QLabel(m_searchBox);
    m_search = identified(new QLineEdit(m_searchBox), QStringLiteral("allTasks_field_search"),
                          QStringLiteral("Filter tasks"));
    m_search->setPlaceholderText(QStringLiteral("Filter tasks..."));
    m_search->setFrame(false);
    QFont f = m_search->font();
    f.setPixelSize(15);
    m_search->setFont(f);
    m_search->setText(m_model->searchQuery());
    m_search->installEventFilter(this);
    m_clearSearch = identified(new QToolButton(m_searchBox), QStringLiteral("allTasks_button_clearSearch"),
                               QStringLiteral("Clear Search"));
    m_clearSearch->setAutoRaise(true);
    m_clearSearch->setCursor(Qt::PointingHandCursor);
    m_clearSearch->setToolTip(QStringLiteral("Clear"));
    h->addWidget(m_searchIcon);
    h->addWidget(m_search, 1);
    h->addWidget(m_clearSearch);
    // textEdited fires for the user's typing but not for setText, so when syncSearch writes the
    // field the text does not come back to the model as a new query.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) { m_model->setSearchQuery(text); });
    connect(m_clearSearch, &QToolButton::clicked, this, [this] {
        m_model->setSearchQuery(QString());
        m_search->clear();
        m_search->clearFocus();
        // Losing the focus would bring syncSearch through the event filter, but only if the field
        // had it. The direct call hides the clear button in the other case too.
        syncSearch();
    });
    return m_searchBox;
}

// Only looks on: the base class returns false, so the watched widget still gets each event and the
// search field keeps its normal focus handling.
bool AllTasksView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_search && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        syncSearch();
    // The content can change height while the view keeps its size, for example when the filter bar
    // shows or hides, so resizeEvent alone would leave the bulk bar out of place.
    if (watched == m_content && event->type() == QEvent::Resize)
        placeBulkBar();
    return QWidget::eventFilter(watched, event);
}

void AllTasksView::syncSearch()
{
    // Written only when the texts differ, because setText moves the cursor to the end. Without the
    // test, a letter typed in the middle of a word could throw the cursor out of place.
    if (m_search->text() != m_model->searchQuery())
        m_search->setText(m_model->searchQuery());
    // The clear button shows while the field has the focus or holds text.
    m_clearSearch->setVisible(m_search->hasFocus() || !m_model->searchQuery().isEmpty());
}

// Builds the widget for an entry by testing its kind first, then its key, and last whether it
// carries a task. An entry that matches none of these gets a null pointer. A new sort of piece
// that carries a task and has its own key must also be excluded in rebindPiece, or a selection row
// could be handed to it.
QWidget* AllTasksView::makePiece(const TaskListEntry& entry, QWidget* parent)
{
    switch (entry.kind) {
    case TaskListEntry::Kind::loading: return makeLoadingPiece(parent);
    case TaskListEntry::Kind::zeroScreen: return makeEmptyStatePiece(parent);
    default: break;
    }
    if (entry.key == AllTasksModel::kCountsKey) {
        auto* counts = new CountsLine(parent);
        counts->setCounts(m_model->activeCount(), m_model->completedCount());
        return counts;
    }
    if (entry.key.startsWith(AllTasksModel::kCompletedToggleKey)) {
        auto* toggle = new CompletedToggle(parent);
        toggle->setState(m_model->completedCount(), m_model->showCompleted());
        // The handler reads showCompleted at the click instead of capturing the value used to
        // build the toggle, so it always flips the model's current state.
        connect(toggle, &CompletedToggle::toggled, this,
                [this] { m_model->setShowCompleted(!m_model->showCompleted()); });
        return toggle;
    }
    if (entry.key.startsWith(AllTasksModel::kGroupKeyPrefix)) {
        // The count follows the last separator, so a title that contains the separator stays
        // whole. If the separator were "|", then "A|B|3" would give the title "A|B" and the count
        // 3. With no separator cut is -1: left returns the whole text, and "Home" gives the title
        // "Home" and the count 0.
        const qsizetype cut = entry.text.lastIndexOf(AllTasksModel::kGroupCountSeparator);
        return new GroupHeader(entry.text.left(cut), entry.text.mid(cut + 1).toInt(), parent);
    }
    if (!entry.task.id.isEmpty()) {
        auto* row = new SelectableTaskRow(parent);
        row->setTask(entry.task, m_model->isSelected(entry.task.id));
        connect(row, &SelectableTaskRow::clickedWith, this, [this](const MKTask& t, Qt::KeyboardModifiers modifiers) {
            m_model->handleTaskClick(t.id, modifiers);
        });
        // The row is the context object, so the connection ends with it and the captured pointer
        // is not used afterwards. The id is read from the row at each signal, because rebindPiece
        // may have given the row another task since it was built.
        connect(m_model, &AllTasksModel::selectionChanged, row,
                [this, row] { row->setSelected(m_model->isSelected(row->task().id)); });
        return row;
    }
    return nullptr;
}

bool AllTasksView::rebindPiece(QWidget* piece, const TaskListEntry& entry)
{
    // Only selection rows are handed on: they are the pieces a scroll brings
    // into view by the page.
    auto* row = qobject_cast<SelectableTaskRow*>(piece);
    if (!row || entry.kind != TaskListEntry::Kind::custom || entry.task.id.isEmpty() ||
        entry.key == AllTasksModel::kCountsKey || entry.key.startsWith(AllTasksModel::kCompletedToggleKey) ||
        entry.key.startsWith(AllTasksModel::kGroupKeyPrefix))
        return false;
    // Setting the task and its selected state is enough: the click handler takes the task from the
    // signal, and the selection handler asks the row for it, so neither needs connecting again.
    row->setTask(entry.task, m_model->isSelected(entry.task.id));
    return true;
}

void AllTasksView::refresh()
{
    // The list holds the keys and makes a row's entry when it shows it.
    // While the tasks stay as they were when the list last took its entries
    // (a keystroke in the search box, a filter, a sort), rows are matched by
    // key alone; otherwise the rows in sight are made again and compared.
    const quint64 revision = m_model->taskRevision();
    // m_shownRevision is empty before the first call, so the comparison is false and the first
    // fill never counts as unchanged.
    m_list->setSource(m_model->listSource(m_shownRevision == revision));
    m_shownRevision = revision;
}

void AllTasksView::syncSelection()
{
    const int count = int(m_model->selectedTaskIds().size());
    m_bulkBar->setCount(count);
    // Selection mode alone does not bring up the bar; at least one task must be selected. With the
    // mode on and a count of 0 it stays hidden.
    m_bulkBar->setVisible(m_model->isSelecting() && count > 0);
    // isVisible is also false while a parent is hidden, as it is during construction. The resize
    // handlers place the bar in that case.
    if (m_bulkBar->isVisible()) {
        placeBulkBar();
        m_bulkBar->raise();
    }
}

void AllTasksView::placeBulkBar()
{
    const int h = m_bulkBar->sizeHint().height();
    // Keeps the bar on the bottom edge at full width: content 600 high and a bar of 70 put its top
    // at 530.
    m_bulkBar->setGeometry(0, m_content->height() - h, m_content->width(), h);
}

void AllTasksView::onToggle(const MKTask& task)
{
    m_model->toggleCompletion(task);
}

// The row action passes only the task, so the held keys are read from the application. A true
// result from handleTaskClick means the click was used for selecting, and the editor must not open
// as well.
void AllTasksView::onTap(const MKTask& task)
{
    // Shift and Ctrl clicks select; a plain click opens the editor.
    if (m_model->handleTaskClick(task.id, QGuiApplication::keyboardModifiers()))
        return;
    if (m_services.rows.editor)
        m_services.rows.editor->openEditor(task);
}

void AllTasksView::confirmBulkDelete()
{
    // The deletion is soft and can be undone: the tasks go to Recently
    // Deleted, so the message says that and nothing about permanence.
    askBulkDelete(ConfirmationPresenter::orWindowModal(m_services.confirmations), m_model->selectedTaskIds().size(),
                  QStringLiteral("The selected tasks will move to Recently Deleted."), QStringLiteral("allTasks"), this,
                  [self = QPointer<AllTasksView>(this)] {
                      if (self)
                          self->m_model->bulkDelete();
                  });
}

void AllTasksView::showMoveSheet()
{
    auto* sheet = new BulkMoveSheet(int(m_model->selectedTaskIds().size()), m_model->moveTargets());
    // The view is the context object, so a choice made after it is destroyed calls nothing. A
    // project id without a value stands for the Inbox row of the sheet. The count and the targets
    // are taken once, when the sheet is made.
    connect(sheet, &BulkMoveSheet::targetChosen, this,
            [this](const std::optional<QString>& projectId) { m_model->bulkMoveToProject(projectId); });
    SheetPresenter& sheets = SheetPresenter::orWindowModal(m_services.rows.sheets);
    sheets.presentSheet(sheet, this);
}

bool AllTasksView::event(QEvent* event)
{
    if (event->type() == environmentChangeEventType())
        applyColors();
    return QWidget::event(event);
}

void AllTasksView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeBulkBar();
}

void AllTasksView::applyColors()
{
    const AppearanceColors c = AppearanceColors::of(this);
    setTextColor(m_title, c.emphasis);
    setTextColor(m_search, c.primaryText);
    // Read back after setTextColor, so the text colour just set is kept. The transparent base lets
    // the card painted by SearchBox show through the field.
    QPalette sp = m_search->palette();
    sp.setColor(QPalette::Base, Qt::transparent);
    sp.setColor(QPalette::PlaceholderText, c.mutedText);
    m_search->setPalette(sp);
    const IconProvider& icons = IconProvider::shared();
    // A label shows a ready-made pixmap, so the screen's pixel ratio has to be given when it is
    // drawn.
    m_searchIcon->setPixmap(icons.pixmap("magnifyingglass", c.mutedText, 14, devicePixelRatioF()));
    m_clearSearch->setIcon(icons.icon("xmark.circle.fill", c.mutedText, 14));
    update();
}

} // namespace mk
