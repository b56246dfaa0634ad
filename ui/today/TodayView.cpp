/*
 * Builds the Today screen on a stacked widget: a root page with header, filter strip, task list,
 * footer and input bar, and further pages pushed over it with a back button. The model drives the
 * root page. When its entries change, patchList tries to touch just the named rows and refreshList
 * replaces the whole source if it can't; footer, filter and explainer signals have refreshers of
 * their own. The list keeps keys and asks back through listEntryAt for an entry, so listEntryOf is
 * the one place that decides how a model entry is keyed. Toolbar drawing ends in refreshToolbar,
 * which redraws only when its inputs differ from the last time.
 */
#include "ui/today/TodayView.h"

#include "ui/components/DelayScheduler.h"
#include "ui/components/IconProvider.h"
#include "ui/components/PlainLabel.h"
#include "ui/components/PushedPages.h"
#include "ui/components/SheetPresenter.h"
#include "ui/components/TaskEditorPresenter.h"
#include "ui/components/TaskListEntry.h"
#include "ui/components/TaskListView.h"
#include "ui/components/ThemedBackground.h"
#include "ui/components/UndoToast.h"
#include "ui/inputbar/InputBarDock.h"
#include "ui/inputbar/InputBarStore.h"
#include "ui/inputbar/TaskInputBar.h"
#include "ui/navigation/MacNavModel.h"
#include "ui/theme/ThemeEnvironment.h"
#include "ui/today/SearchView.h"
#include "ui/today/TodayColors.h"
#include "ui/today/TodayExplainerSheet.h"
#include "ui/today/TodayFilterBar.h"
#include "ui/today/TodayModel.h"
#include "ui/today/TodayStore.h"
#include "ui/today/TodayTitleToggle.h"
#include "ui/today/TodayZeroScreen.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace mk {

namespace {

// Dynamic property in which toolbarButton records a button's symbol name. refreshToolbar picks its
// icons by literal name and does not read it back.
const char* const kSymbol = "mkSymbol";

// Stands in for a pushed page when the services bring no factory for it. The format is fixed to
// plain text because a QLabel otherwise guesses, and would render a name that looks like markup.
QWidget* plainPlaceholder(const QString& name, QWidget* parent)
{
    auto* label = new QLabel(name, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// The services are moved into the member before the body runs, so the body must read m_services,
// not the emptied parameter. The model comes first because the header, the filter bar and the
// lambdas below use it; the refresh calls come last because they touch widgets from all over the
// page.
TodayView::TodayView(Services services, QWidget* parent) : QWidget(parent), m_services(std::move(services))
{
    // These three are required. The navigation model, the row editor and the page factories may be
    // missing and are tested where they are used.
    Q_ASSERT(m_services.store && m_services.settings && m_services.rows.store);
    setObjectName(QStringLiteral("screen_today"));
    // A model handed in is used as it is and stays the caller's; one made here is a child of the
    // view.
    m_model = m_services.model ? m_services.model : makeModel(m_services, this);
    m_inputStore = new FirestoreInputBarStore(*m_services.rows.store, this);

    ThemedBackground::apply(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    markNavigationStack(*m_stack);
    outer->addWidget(m_stack);

    m_root = new QWidget(m_stack);
    m_root->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(m_root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader(m_root));

    m_filterArea = new QScrollArea(m_root);
    m_filterArea->setFrameShape(QFrame::NoFrame);
    m_filterArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_filterArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_filterArea->setWidgetResizable(true);
    m_filterArea->viewport()->setAutoFillBackground(false);
    m_filterBar = new TodayFilterBar(*m_model, m_filterArea);
    m_filterArea->setWidget(m_filterBar);
    // Must follow setWidget, which turns the background fill of the widget it takes on; set
    // earlier, this would be undone.
    m_filterBar->setAutoFillBackground(false);
    // The strip gets the height of one bar, measured once here. With both scroll bars off,
    // anything taller would be cut.
    m_filterArea->setFixedHeight(m_filterBar->sizeHint().height());
    m_filterArea->setVisible(false);
    column->addWidget(m_filterArea);

    m_list = new TaskListView(m_services.rows, m_root);
    m_list->setObjectName(QStringLiteral("today_list"));
    // Row callbacks hold the store's door and the task only: a completion
    // pending past this screen's life still lands.
    std::shared_ptr<TodayStore> store = m_services.store;
    // Copied out so that the callback holds the pointer and not the view. Without an editor,
    // opening a row does nothing.
    TaskEditorPresenter* editor = m_services.rows.editor;
    m_list->setRowActions([store](const MKTask& task) { store->completeTaskWithUndo(task); },
                          [editor](const MKTask& task) {
                              if (editor)
                                  editor->openEditor(task);
                          });
    m_list->setPieceFactory([this](const TaskListEntry& e, QWidget* p) { return makePiece(e, p); });
    column->addWidget(m_list, 1);
    // The footer and the input bar lie over the foot of the list, in the
    // room this keeps for them at rest (see InputBarDock).
    auto* dockSlot = new QWidget(m_root);
    column->addWidget(dockSlot);

    m_footer = new QWidget(m_root);
    auto* footer = new QVBoxLayout(m_footer);
    // These margins only last until the refreshFooter call at the end of the constructor, which
    // sets them by what the footer shows.
    footer->setContentsMargins(16, 8, 16, 8);
    m_undo = new UndoToast(m_footer);
    footer->addWidget(m_undo);
    m_history = new QPushButton(tr("View History"), m_footer);
    m_history->setAccessibleName(QStringLiteral("View History"));
    m_history->setFlat(true);
    m_history->setCursor(Qt::PointingHandCursor);
    m_history->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_history, &QPushButton::clicked, this, [this] { m_model->viewHistory(); });
    footer->addWidget(m_history);

    InputBarModel::Services inputServices;
    inputServices.store = m_inputStore;
    inputServices.settings = m_services.settings;
    inputServices.clock = m_services.rows.clock;
    inputServices.scheduler = m_services.rows.scheduler;
    inputServices.nav = m_services.nav;
    // The input bar's callback captures the model alone, so a quick add does not go through the
    // view.
    TodayModel* model = m_model;
    m_inputBar = new TaskInputBar(
        inputServices, std::nullopt, [model](const MKTask& task) { return model->handleQuickAddedTask(task); }, m_root);
    m_inputBar->keepDraftUnder(settingsKeys::todayInputDraft);
    auto* dock = new InputBarDock(dockSlot, {m_footer, m_inputBar}, m_inputBar, this);
    connect(dock, &InputBarDock::overhangChanged, this, &TodayView::keepEndRoom);
    m_stack->addWidget(m_root);

    // patchList declines before it has changed anything in the list, so falling back to a full
    // refresh never starts from a half-applied patch.
    connect(m_model, &TodayModel::entriesChanged, this, [this](const TodayEntriesDiff& diff) {
        if (!patchList(diff))
            refreshList();
    });
    connect(m_model, &TodayModel::footerChanged, this, &TodayView::refreshFooter);
    connect(m_model, &TodayModel::filtersChanged, this, &TodayView::refreshToolbar);
    connect(m_model, &TodayModel::showFilterBarChanged, this,
            [this] { m_filterArea->setVisible(m_model->showFilterBar()); });
    connect(m_model, &TodayModel::taskVisibilityExplainerChanged, this, &TodayView::presentExplainer);
    connect(m_model, &TodayModel::searchRequested, this, &TodayView::openSearch);
    connect(m_services.store.get(), &TodayStore::streakDataChanged, this, &TodayView::refreshToolbar);
    if (m_services.nav)
        connect(m_services.nav, &MacNavModel::searchTokenChanged, this, [this] { m_model->handleMacSearchCommand(); });

    // The connections above carry later changes only; what the model already holds is drawn here.
    // refreshList and applyColors both reach refreshToolbar, and the second call returns early as
    // long as nothing it draws has changed.
    refreshList();
    refreshFooter();
    applyColors();
}

// Passes on the same store, settings, clock, scheduler and navigation model that the view works
// with, so the model and the rows share one state and one time. The parent owns the result.
TodayModel* TodayView::makeModel(const Services& services, QObject* parent)
{
    TodayModel::Services ms;
    ms.store = services.store;
    ms.settings = services.settings;
    ms.clock = services.rows.clock;
    ms.scheduler = services.rows.scheduler;
    ms.nav = services.nav;
    ms.random = services.random;
    return new TodayModel(ms, parent);
}

// Deleting the stack takes the root page and the pushed pages with it. A model made by makeModel
// is a child of the view and goes later, in the base class destructor.
TodayView::~TodayView()
{
    // Focus moves while the widgets go; the input bar is gone by then.
    disconnect(qApp, nullptr, this, nullptr);
    // The widgets read the model until they go: they go first.
    delete m_stack;
}

SearchView* TodayView::searchSheet() const
{
    return m_search;
}
// Set only while the panel is open: presentExplainer fills it, and the panel's finished signal
// clears it.
TodayExplainerSheet* TodayView::explainerSheet() const
{
    return m_explainer;
}

// Makes a flat button without an icon; refreshToolbar supplies the icon, since that depends on
// theme and pixel ratio. The accessible name takes the bare tip, while the tooltip goes through
// plainToolTip.
QToolButton* TodayView::toolbarButton(const QString& symbol, const QString& tip, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setProperty(kSymbol, symbol);
    b->setToolTip(plainToolTip(tip));
    b->setAccessibleName(tip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setIconSize(QSize(18, 18));
    b->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    return b;
}

// Runs while the filter strip, list and footer do not exist yet. The click handlers may still name
// such members, as they read them at the click. Icons and the date stay blank until the first
// refreshToolbar.
QWidget* TodayView::buildHeader(QWidget* parent)
{
    auto* header = new QWidget(parent);
    auto* rows = new QVBoxLayout(header);
    rows->setContentsMargins(16, 12, 16, 4);
    rows->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    m_toggle = new TodayTitleToggle(*m_model, header);
    top->addWidget(m_toggle, 1);

    auto* toolbar = new QHBoxLayout;
    toolbar->setSpacing(16);
    m_streak = toolbarButton(QStringLiteral("flame.fill"), tr("Streak"), header);
    m_streak->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Has to match the 13 that refreshToolbar renders the flame at; the other buttons keep the 18
    // set in toolbarButton.
    m_streak->setIconSize(QSize(13, 13));
    connect(m_streak, &QToolButton::clicked, this, [this] {
        // The factory gets the stack as a first parent; push then moves the screen into a page of
        // its own.
        push(m_services.makeStats ? m_services.makeStats(m_stack) : plainPlaceholder(tr("Statistics"), m_stack),
             tr("Statistics"));
    });
    m_filterButton = toolbarButton(QStringLiteral("line.3.horizontal.decrease.circle"), tr("Filter tasks"), header);
    // The click flips the model's flag and nothing else. The strip follows through
    // showFilterBarChanged, so a change of the flag from elsewhere shows in the same way.
    connect(m_filterButton, &QToolButton::clicked, this,
            [this] { m_model->setShowFilterBar(!m_model->showFilterBar()); });
    m_calendarButton = toolbarButton(QStringLiteral("calendar"), tr("Calendar"), header);
    connect(m_calendarButton, &QToolButton::clicked, this, [this] {
        push(m_services.makeCalendar ? m_services.makeCalendar(m_stack) : plainPlaceholder(tr("Calendar"), m_stack),
             tr("Calendar"));
    });
    m_searchButton = toolbarButton(QStringLiteral("magnifyingglass"), tr("Search tasks"), header);
    connect(m_searchButton, &QToolButton::clicked, this, &TodayView::openSearch);
    for (QToolButton* b : {m_streak, m_filterButton, m_calendarButton, m_searchButton})
        toolbar->addWidget(b, 0, Qt::AlignVCenter);
    top->addLayout(toolbar);
    rows->addLayout(top);

    m_date = new QLabel(header);
    m_date->setObjectName(QStringLiteral("today_date"));
    m_date->setTextFormat(Qt::PlainText);
    QFont f = m_date->font();
    f.setPixelSize(14);
    m_date->setFont(f);
    rows->addWidget(m_date);
    return header;
}

// Called on list, filter, streak and colour changes alike, so it must be cheap when nothing
// differs. Everything drawn below has to be part of the face string, or a change to it would go
// unseen; the dimmed colour is covered by the theme and mode numbers. With theme 0, mode 1, ratio
// 2, a streak of 5 and no filter the face reads "0/1/2/5/0/", then the highlight colour, a slash
// and the date.
void TodayView::refreshToolbar()
{
    const TodayColors c = TodayColors::of(environmentTheme(this), environmentAppearanceMode(this));
    const qreal dpr = devicePixelRatioF();
    const auto& streak = m_services.store->streakData();
    // Missing streak data and a streak of 0 both hide the flame, and both enter the face as 0.
    const bool showStreak = streak && streak->currentStreak >= 1;
    const bool filtered = m_model->hasActiveFilter();
    const QString dateText = m_model->dateString();
    const QString face = QStringLiteral("%1/%2/%3/%4/%5/%6/")
                             .arg(int(environmentTheme(this)))
                             .arg(int(environmentAppearanceMode(this)))
                             .arg(dpr)
                             .arg(showStreak ? streak->currentStreak : 0)
                             .arg(int(filtered))
                             .arg(cssColor(c.highlight)) +
                         dateText;
    if (face == m_toolbarFace)
        return;
    m_toolbarFace = face;
    m_streak->setVisible(showStreak);
    if (showStreak) {
        m_streak->setText(QString::number(streak->currentStreak));
        m_streak->setIcon(QIcon(IconProvider::shared().pixmap(u"flame.fill", c.highlight, 13, dpr)));
        m_streak->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: %1;"
                                               " font-size: 14px; font-weight: bold; }")
                                    .arg(cssColor(c.highlight)));
    }
    const bool active = filtered;
    m_filterButton->setIcon(QIcon(IconProvider::shared().pixmap(active ? u"line.3.horizontal.decrease.circle.fill"
                                                                       : u"line.3.horizontal.decrease.circle",
                                                                active ? c.highlight : c.dimmed, 18, dpr)));
    // The accessible name stays "Filter tasks" from toolbarButton; whether a filter is active
    // reaches assistive tools through the description, copied from the tooltip.
    m_filterButton->setToolTip(active ? tr("Filter tasks (filter active)") : tr("Filter tasks"));
    m_filterButton->setAccessibleDescription(m_filterButton->toolTip());
    m_calendarButton->setIcon(QIcon(IconProvider::shared().pixmap(u"calendar", c.dimmed, 18, dpr)));
    m_searchButton->setIcon(QIcon(IconProvider::shared().pixmap(u"magnifyingglass", c.dimmed, 18, dpr)));
    m_date->setText(dateText);
    QPalette p = m_date->palette();
    p.setColor(QPalette::WindowText, c.highlight);
    m_date->setPalette(p);
}

// Shows either the undo banner or the history button, never both. The banner's content is set only
// while it shows, so a hidden banner keeps its old text and callbacks.
void TodayView::refreshFooter()
{
    const TodayModel::FooterFace face = m_model->footerFace();
    m_undo->setVisible(face.showsBanner);
    m_history->setVisible(!face.showsBanner);
    if (face.showsBanner) {
        TodayModel* model = m_model;
        // Stays an empty function when undoing everything is not on offer, and is passed on as
        // such.
        std::function<void()> undoAll;
        if (face.offersUndoAll)
            undoAll = [model] { model->undoAll(); };
        m_undo->setContent(
            face.message, face.queueCount, [model] { model->undoLast(); }, undoAll);
    }
    // The banner is inset by 16 at the sides and 8 above and below; the history button runs the
    // full width, with 10 above and below.
    m_footer->layout()->setContentsMargins(face.showsBanner ? 16 : 0, face.showsBanner ? 8 : 10,
                                           face.showsBanner ? 16 : 0, face.showsBanner ? 8 : 10);
}

// Translates a model entry into a list entry. The key given here must come out the same for the
// same entry each time, as listEntryAt finds entries again by comparing it. A row entry must carry
// a task, which is dereferenced untested.
TaskListEntry TodayView::listEntryOf(const TodayEntry& e) const
{
    switch (e.kind) {
    case TodayEntry::Kind::loading:
        return TaskListEntry::piece(TaskListEntry::Kind::loading, QStringLiteral("loading"));
    case TodayEntry::Kind::dayHeader: return TaskListEntry::header(e.key, TaskListEntry::HeaderStyle::day);
    case TodayEntry::Kind::sectionHeader: return TaskListEntry::header(e.key, TaskListEntry::HeaderStyle::inbox);
    case TodayEntry::Kind::row: return TaskListEntry::row(*e.task, e.showProjectIndicator);
    case TodayEntry::Kind::zeroScreen:
        // The message index is part of the key: a new draw, a new piece.
        return TaskListEntry::piece(TaskListEntry::Kind::zeroScreen,
                                    QStringLiteral("zero:%1:%2").arg(e.key).arg(m_model->emptyStateIndex()));
    // keepEndRoom replaces the spacer under this same key, and the height comes from the member it
    // sets, so a later lookup agrees with the replacement.
    case TodayEntry::Kind::spacer: return TaskListEntry::spacer(QStringLiteral("spacer:end"), m_endRoom);
    }
    // Reached only by a kind the switch does not name; it takes no height.
    return TaskListEntry::spacer(e.key, 0);
}

// Answers the list's request for the entry under a key. The index is a hint that may be out of
// date after patches, so each candidate place is tested before it is used.
TaskListEntry TodayView::listEntryAt(qsizetype index, const QString& key) const
{
    const QList<TodayEntry>& entries = m_model->entries();
    // Rows are compared by their own key, so the walk below does not build a list entry for every
    // row it passes. An index out of range, -1 included, simply doesn't hold the key.
    const auto holds = [&](qsizetype i) {
        if (i < 0 || i >= entries.size())
            return false;
        const TodayEntry& e = entries.at(i);
        return e.kind == TodayEntry::Kind::row ? e.key == key : listEntryOf(e).key == key;
    };
    // Where the key stood when the list took the keys, else, after the
    // model's patches, where the Today list holds the task, else a walk.
    qsizetype at = holds(index) ? index : m_model->todayRow(key);
    // The test runs before each step, so the loop stops with the match in hand. With the key at
    // place 1 and a start of -1, it tries 0, then 1, and ends there.
    for (qsizetype i = 0; i < entries.size() && !holds(at); ++i)
        at = i;
    // A key the model no longer has becomes a spacer of height 0 under that key, so the list still
    // gets an entry.
    return holds(at) ? listEntryOf(entries.at(at)) : TaskListEntry::spacer(key, 0);
}

// Gives the list a whole new source, at the start and whenever patchList declines. The keys are
// made by listEntryOf, the same function listEntryAt compares against; were the two to differ,
// entries would turn into empty spacers.
void TodayView::refreshList()
{
    // The list holds the rows' keys and makes a row's entry only when it
    // places or measures it: Today over tens of thousands of tasks makes
    // the rows in sight, not a copy of every task.
    // The model holds the keys from its last layout: a screen opened again
    // over it shares them without a walk.
    const TodayModel::ListKeys& keys = m_model->listKeys([this](const TodayEntry& e) { return listEntryOf(e).key; });
    TaskListSource source;
    source.keys = keys.keys;
    source.others = keys.others;
    // The list may outlive the screen by a moment while the screen goes.
    source.entryAt = [view = QPointer<const TodayView>(this)](qsizetype index, const QString& key) {
        return view ? view->listEntryAt(index, key) : TaskListEntry::spacer(key, 0);
    };
    m_list->setSource(std::move(source));
    // The filter icon and the date follow the same changes.
    refreshToolbar();
}

void TodayView::keepEndRoom(int overhang)
{
    // The rows lie over the foot of the list: the list ends as much further
    // down, so its last row still scrolls into view above them with its
    // usual space below. The list grows at its end only, where nothing on
    // screen moves.
    const int room = kEndSpacer + overhang;
    if (room == m_endRoom)
        return;
    // Stored before the replacement, because listEntryOf reads it whenever the list asks for the
    // end spacer again.
    m_endRoom = room;
    m_list->replaceEntries({TaskListEntry::spacer(QStringLiteral("spacer:end"), room)});
}

// Applies a small change to the list row by row. It returns false when the change is too large,
// concerns something other than rows or does not fit the list; patchEntries is the last step that
// can matter to that answer, so a false leaves the list as it was.
bool TodayView::patchList(const TodayEntriesDiff& diff)
{
    // Beyond a few rows one pass over the whole list is the cheaper way.
    constexpr qsizetype kMostRows = 32;
    // Exactly 32 named rows are still patched; 20 added, 10 changed and 3 removed make 33 and are
    // not. A reordering is patched only if no rows moved but those the diff names.
    if (diff.everyRowAdded || diff.added.size() + diff.changed.size() + diff.removed.size() > kMostRows ||
        (diff.reordered && !diff.onlyNamedMoved))
        return false;
    const QList<TodayEntry>& entries = m_model->entries();
    // The list must still stand where the diff starts from. With 12 entries now, 2 added and 1
    // removed, it has to hold 12 - 2 + 1 = 11; any other count means that it missed a change.
    if (m_list->entryCount() != entries.size() - diff.added.size() + diff.removed.size())
        return false;
    // The id of a row with an empty key serves as the prefix of row ids, so the format of ids
    // stays with TodayEntry.
    const TodayEntry probe(TodayEntry::Kind::row, QString());
    const QString rowPrefix = probe.id();
    // Strips the prefix to get the row's key. Ids of headers, spacers and other pieces yield
    // nothing, which makes the whole patch decline.
    const auto rowKey = [&](const QString& id) -> std::optional<QString> {
        if (!id.startsWith(rowPrefix))
            return std::nullopt;
        return id.mid(rowPrefix.size());
    };
    QStringList removed;
    for (const QString& id : diff.removed) {
        const auto key = rowKey(id);
        if (!key)
            return false;
        removed.append(*key);
    }
    // Positions count in the entries as they are after the change, not in the list as it still
    // stands.
    QList<std::pair<int, TaskListEntry>> placed;
    for (const QStringList* ids : {&diff.added, &diff.changed})
        for (const QString& id : *ids) {
            const auto key = rowKey(id);
            if (!key)
                return false;
            const auto isRow = [&](qsizetype i) {
                return i >= 0 && i < entries.size() && entries.at(i).kind == TodayEntry::Kind::row &&
                       entries.at(i).key == *key;
            };
            // The Today list's own place for the task is its entry's while
            // the list shows alone; a walk finds it otherwise.
            qsizetype at = m_model->todayRow(*key);
            // The model's answer is only a guess until the entry there proves to be this row.
            // Setting it to -1 is what lets the walk below run, and the walk ends at its first
            // match.
            if (!isRow(at))
                at = -1;
            for (qsizetype i = 0; i < entries.size() && at < 0; ++i)
                if (isRow(i))
                    at = i;
            // The diff names a row the entries do not hold, so the two don't belong together.
            if (at < 0)
                return false;
            placed.append({int(at), TaskListEntry::row(*entries.at(at).task, entries.at(at).showProjectIndicator)});
        }
    // Added rows were gathered before changed ones, so places can come as 7, 2; they are handed
    // over from the top down, as 2, 7.
    std::sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    m_list->patchEntries(removed, placed, diff.reordered);
    // The filter icon and the date follow the same changes.
    refreshToolbar();
    return true;
}

// Builds the widgets for loading and zero screen entries and returns null for other kinds. Which
// zero screen to show is read from the key that listEntryOf made: an entry key of "today" with
// message 3 gives "zero:today:3", which has the prefix tested here.
QWidget* TodayView::makePiece(const TaskListEntry& entry, QWidget* parent)
{
    if (entry.kind == TaskListEntry::Kind::loading)
        return new TodayLoadingState(parent);
    if (entry.kind == TaskListEntry::Kind::zeroScreen)
        return new TodayZeroScreen(entry.key.startsWith(QLatin1String("zero:today")), m_model->emptyStateIndex(),
                                   parent);
    return nullptr;
}

// Presented at the add, as a panel inside the screen that never takes the
// keyboard: the user typing line after line into the bar goes on typing into
// it, the explanation beside them.
void TodayView::presentExplainer()
{
    // A reference, so it shows the model's current value even after reject has run the finished
    // handler below.
    const auto& explainer = m_model->taskVisibilityExplainer();
    // Taken back (the user went to the Inbox, say): its words no longer fit.
    if (!explainer && m_explainer)
        m_explainer->reject();
    if (!explainer || m_explainer)
        return;
    // Its words are about the Today view; shown over another mode they would
    // be wrong.
    if (!m_model->isTodayMode()) {
        m_model->clearTaskVisibilityExplainer();
        return;
    }
    TodayModel* model = m_model;
    auto* panel = new TodayExplainerSheet(
        *explainer, [model](TodayTaskVisibilityExplainer::Action a) { model->handleTaskVisibilityExplainerAction(a); },
        m_root);
    m_explainer = panel;
    connect(panel, &QDialog::finished, this, [this, panel] {
        // Gone for the screen at once; the widget itself goes once its
        // button's click is over.
        m_explainer = nullptr;
        panel->deleteLater();
        // Comes after m_explainer is cleared: should this signal a change, presentExplainer finds
        // no panel left to reject.
        m_model->clearTaskVisibilityExplainer();
    });
    // The filter stays on the list after the panel has gone, when placeExplainer returns at once.
    // Installing it again for the next panel does not make it run twice, as Qt keeps one entry per
    // filter object.
    m_list->installEventFilter(this);
    // Placed before it is shown, so that it does not appear elsewhere first and then jump.
    placeExplainer();
    panel->show();
    panel->raise();
    // Noted only once the panel is up; the early return for another mode leaves it unmarked.
    m_model->markTaskVisibilityExplainerShown();
}

// The list and the panel are both children of the root page, so the list's geometry can be used
// without mapping.
void TodayView::placeExplainer()
{
    if (!m_explainer)
        return;
    // Over the top of the list, clear of the bar the user types into.
    const QRect area = m_list->geometry();
    // Leaves 24 free in each direction: a list 300 wide allows a panel of 276 at most. A list
    // smaller than 24, as before the first layout, gives 0 and not a negative size.
    const int width = std::max(0, std::min(kExplainerWidth, area.width() - 24));
    const int height = std::max(0, std::min(kExplainerHeight, area.height() - 24));
    m_explainer->setGeometry(area.center().x() - width / 2, area.top() + 12, width, height);
}

// Only watches the list: the event is passed on to the base class and still reaches the list.
bool TodayView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeExplainer();
    return QWidget::eventFilter(watched, event);
}

void TodayView::openSearch()
{
    // One search at a time: a request while the sheet is set, from the button, the model or the
    // menu command, is dropped.
    if (m_search)
        return;
    auto* sheet = new SearchView(m_services.rows, this);
    m_search = sheet;
    SheetPresenter& sheets = SheetPresenter::orWindowModal(m_services.rows.sheets);
    sheets.presentSheet(sheet, window());
}

// Wraps the screen in a page with a back button and brings it to the front. The page becomes the
// screen's parent, so the screen lives no longer than its page.
void TodayView::push(QWidget* screen, const QString& title)
{
    auto* page = new QWidget(m_stack);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* back = new QToolButton(page);
    back->setObjectName(QStringLiteral("today_button_back"));
    back->setAccessibleName(QStringLiteral("Back"));
    back->setText(tr("Today"));
    back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    back->setAutoRaise(true);
    back->setCursor(Qt::PointingHandCursor);
    // Qt lets a button's shortcut act only while the button is visible, so with several pages
    // pushed just the one in front answers.
    back->setShortcut(QKeySequence::Back);
    const TodayColors c = TodayColors::of(environmentTheme(this), environmentAppearanceMode(this));
    back->setIcon(QIcon(IconProvider::shared().pixmap(u"chevron.left", c.dimmed, 14, devicePixelRatioF())));
    back->setStyleSheet(
        QStringLiteral("QToolButton { border: none; background: transparent; color: %1; padding: 8px; }")
            .arg(cssColor(c.dimmed)));
    connect(back, &QToolButton::clicked, this, &TodayView::pop);
    column->addWidget(back, 0, Qt::AlignLeft);
    screen->setParent(page);
    screen->setAccessibleName(title);
    column->addWidget(screen, 1);
    m_stack->addWidget(page);
    m_stack->setCurrentWidget(page);
}

void TodayView::pop()
{
    popPushedPage(*m_stack);
}

void TodayView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window
    // returns, and don't count as the first appearance. The flag keeps later shows from running
    // the command again.
    if (!event->spontaneous() && !m_appeared) {
        m_appeared = true;
        // A search asked for before the screen existed opens now.
        m_model->handleMacSearchCommand();
    }
}

// Redraws what depends on theme or appearance. The history button is done here in full; the
// toolbar notices the change itself, since theme and mode are part of its face.
void TodayView::applyColors()
{
    const TodayColors c = TodayColors::of(environmentTheme(this), environmentAppearanceMode(this));
    // A styled button draws its icon flush against its text; the symbol
    // brings its own gap, as wide as the platform's default row spacing.
    constexpr int kGap = 6;
    const qreal ratio = devicePixelRatioF();
    // The canvas is 20 by 14 in logical pixels, 40 by 28 device pixels at a ratio of 2. The symbol
    // fills the left 14 and the other 6 stay transparent as the gap.
    QPixmap symbol(QSize(14 + kGap, 14) * ratio);
    symbol.setDevicePixelRatio(ratio);
    symbol.fill(Qt::transparent);
    // The ratio is set before this, so the painter works in logical pixels. The painter is a
    // temporary that ends with the statement, so it has let go of the pixmap before the icon takes
    // it.
    QPainter(&symbol).drawPixmap(0, 0, IconProvider::shared().pixmap(u"clock.arrow.circlepath", c.muted, 14, ratio));
    m_history->setIcon(QIcon(symbol));
    // Has to name the canvas with its gap; at 14 by 14 the icon would be scaled down to fit.
    m_history->setIconSize({14 + kGap, 14});
    m_history->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1;"
                                            " font-size: 14px; }")
                                 .arg(cssColor(c.muted)));
    refreshToolbar();
    update();
}

// The environment's change event is handled and then still passed to the base class.
bool TodayView::event(QEvent* event)
{
    if (event->type() == environmentChangeEventType())
        applyColors();
    return QWidget::event(event);
}

} // namespace mk
