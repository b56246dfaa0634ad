/*
 * Builds a scrolling screen that shows either finished tasks under date headings or deleted items
 * that can be restored. The model decides what to show: its changed signal runs refresh(), which
 * updates the filter chips, picks a panel and turns the model's and store's data into a flat list
 * of keyed entries. The list view then calls back into makePiece() or rebindPiece(), which read
 * the key to build or update a widget. Clicks go the other way, into the model. Permission errors
 * are taken between show and hide.
 */
#include "ui/calendar/CompletedHistoryView.h"

#include "platform/Clock.h"
#include "ui/calendar/EmptyTrashButton.h"
#include "ui/calendar/HistoryFilterChip.h"
#include "ui/calendar/HistoryModel.h"
#include "ui/calendar/HistorySectionHeader.h"
#include "ui/calendar/HistoryStore.h"
#include "ui/calendar/HistoryTitleToggle.h"
#include "ui/calendar/TrashRow.h"
#include "ui/components/AlertPresenter.h"
#include "ui/components/ColorRoles.h"
#include "ui/components/ConfirmationPresenter.h"
#include "ui/components/IconProvider.h"
#include "ui/components/PixelFont.h"
#include "ui/components/TaskListView.h"
#include "ui/tasks/TaskEditorLauncher.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace mk {

namespace {

// An entry's key carries its kind as a prefix and the id or label after it: a project with id p1
// becomes "project:p1". No prefix begins another, so the order of the startsWith() tests doesn't
// matter. The last key stands for a single button and is compared whole.
const QString kGroupPrefix = QStringLiteral("group:");
const QString kSectionPrefix = QStringLiteral("section:");
const QString kProjectPrefix = QStringLiteral("project:");
const QString kTemplatePrefix = QStringLiteral("template:");
const QString kTaskPrefix = QStringLiteral("trash:");
const QString kEmptyTrashKey = QStringLiteral("emptyTrash");

// The meaning of the text depends on the key: a count for headings, name and icon for projects and
// templates, the title for tasks, nothing for the Empty Trash button.
TaskListEntry piece(const QString& key, const QString& text)
{
    TaskListEntry entry = TaskListEntry::piece(TaskListEntry::Kind::custom, key);
    entry.text = text;
    return entry;
}

// A symbol drawn in the environment's muted colour.
class MutedSymbol : public QWidget {
public:
    MutedSymbol(const QString& symbol, int side, QWidget* parent) : QWidget(parent), m_symbol(symbol)
    {
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The colour is looked up on each paint, so applyColors() has no colour to set here.
        IconProvider::shared().paint(painter, rect(), m_symbol, ColorRoles::of(this).secondaryText());
    }

private:
    QString m_symbol;
};

} // namespace

// The order matters: the model needs the store, buildHeader() asks the model for its fixed mode,
// and the first refresh() uses the chip row, both empty states and the list.
CompletedHistoryView::CompletedHistoryView(const Services& services, std::optional<QString> fixedMode, QWidget* parent)
    : CalendarScreen(parent), m_services(services)
{
    setObjectName(QStringLiteral("history_screen"));
    setWindowTitle(QString());
    const Clock& clock = Clock::orSystem(m_services.rows.clock);
    // The task store in the services must not be null, as it is dereferenced here. The clock and
    // the calendar may be null.
    m_store = new FirestoreHistoryStore(*m_services.rows.store, this);
    m_model = std::make_unique<HistoryModel>(
        *m_store, clock, m_services.rows.calendar ? *m_services.rows.calendar : Calendar(), std::move(fixedMode));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());

    m_filterRow = new QScrollArea(this);
    m_filterRow->setFrameShape(QFrame::NoFrame);
    // The row is fixed to the height of the chip strip, which leaves no room for a scroll bar.
    m_filterRow->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_filterRow->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_filterRow->setWidgetResizable(true);
    m_filterRow->viewport()->setAutoFillBackground(false);
    // The row lies on the screen's own flat colour.
    m_filterRow->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_filterRow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_chipStrip = new QWidget(m_filterRow);
    m_chipStrip->setAutoFillBackground(false);
    m_chipLayout = new QHBoxLayout(m_chipStrip);
    m_chipLayout->setContentsMargins(16, 8, 16, 8);
    m_chipLayout->setSpacing(8);
    m_filterRow->setWidget(m_chipStrip);
    column->addWidget(m_filterRow);

    m_content = new QStackedWidget(this);
    m_completedEmpty = buildEmptyState(QStringLiteral("checkmark.circle"), QStringLiteral("No completed tasks"));
    m_trashEmpty = buildEmptyState(QStringLiteral("trash"), QStringLiteral("No deleted items"));
    m_list = new TaskListView(m_services.rows, m_content);
    m_list->setObjectName(QStringLiteral("history_list"));
    // Reopening runs after the row's pause, when this screen may be gone: it
    // holds on to the store only.
    m_list->setRowActions(m_store->reopener(), [this](const MKTask& task) { openTask(task); });
    // Both callbacks are set before the first refresh() hands entries to the list.
    m_list->setPieceFactory([this](const TaskListEntry& entry, QWidget* host) { return makePiece(entry, host); });
    m_list->setPieceRebinder([this](QWidget* piece, const TaskListEntry& entry) { return rebindPiece(piece, entry); });
    m_content->addWidget(m_completedEmpty);
    m_content->addWidget(m_trashEmpty);
    m_content->addWidget(m_list);
    column->addWidget(m_content, 1);

    connect(m_model.get(), &HistoryModel::changed, this, &CompletedHistoryView::refresh);
    connect(m_model.get(), &HistoryModel::permissionErrorRaised, this, &CompletedHistoryView::showRefusal);
    // The screen fills itself once by hand; later updates come through the changed signal.
    refresh();
    applyColors();
}

CompletedHistoryView::~CompletedHistoryView()
{
    // A screen destroyed while visible gets no hideEvent() of its own, since virtual calls from
    // the base destructor no longer reach this class. The model is therefore told here to stop.
    m_model->setTakingPermissionErrors(false);
}

// Sets exactly one of m_pinned and m_toggle; the other stays null, so later code must test before
// using either.
QWidget* CompletedHistoryView::buildHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 8, 16, 4);
    if (m_model->fixedMode()) {
        m_pinned = new QLabel(m_model->pinnedTitle(), header);
        m_pinned->setObjectName(QStringLiteral("history_text_title"));
        m_pinned->setTextFormat(Qt::PlainText);
        m_pinned->setContentsMargins(14, 8, 14, 8);
        m_pinned->setFont(pixelFont(m_pinned->font(), 28, QFont::Bold));
        row->addWidget(m_pinned);
    } else {
        m_toggle = new HistoryTitleToggle(header);
        // The left side stands for completed tasks. Any mode other than kDeleted counts as
        // completed, the same split that entries() makes.
        m_toggle->setLeftActive(m_model->viewMode() != HistoryModel::kDeleted, false);
        connect(m_toggle, &HistoryTitleToggle::modeChosen, this, [this](const QString& mode) {
            // refresh() doesn't touch the toggle, so the handler moves it itself before telling
            // the model.
            m_toggle->setLeftActive(mode == HistoryModel::kCompleted, true);
            m_model->setViewMode(mode);
        });
        row->addWidget(m_toggle);
    }
    row->addStretch(1);
    return header;
}

QWidget* CompletedHistoryView::buildEmptyState(const QString& symbol, const QString& text)
{
    auto* state = new QWidget(this);
    state->setAccessibleName(text);
    auto* column = new QVBoxLayout(state);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addSpacing(60);
    column->addWidget(new MutedSymbol(symbol, 48, state), 0, Qt::AlignHCenter);
    auto* label = new QLabel(text, state);
    // applyColors() finds the label by this name; changing one without the other would leave the
    // text uncoloured.
    label->setObjectName(QStringLiteral("emptyStateText"));
    label->setTextFormat(Qt::PlainText);
    label->setFont(pixelFont(label->font(), 18, QFont::Medium));
    column->addWidget(label, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return state;
}

QWidget* CompletedHistoryView::currentContent() const
{
    return m_content->currentWidget();
}

// Rebuilds the chips only when the projects differ from last time, then marks the selected one on
// every call. A mere change of selection keeps the existing widgets.
void CompletedHistoryView::rebuildChips()
{
    const QList<Project> projects = m_model->displayProjects();
    QStringList ids;
    // Id and name are both compared, so a rename rebuilds the chips too. The separator keeps pairs
    // apart: id "a" with name "bc" would otherwise equal id "ab" with name "c".
    for (const Project& p : projects)
        ids << p.id + QChar(0x1f) + p.name;
    const bool shown = !projects.isEmpty();
    m_filterRow->setVisible(shown);
    // The second test lets the first call through even without projects, when both id lists are
    // empty, so the row still gets its stretch and height.
    if (ids != m_chipProjectIds || m_chips.isEmpty()) {
        m_chipProjectIds = ids;
        qDeleteAll(m_chips);
        m_chips.clear();
        // Clears what the layout still holds, the trailing stretch included, so that rebuilds
        // don't pile up stretches.
        while (m_chipLayout->count() > 0)
            delete m_chipLayout->takeAt(0);
        if (shown) {
            const auto addChip = [this](const QString& label, const std::optional<QString>& filter) {
                auto* chip = new HistoryFilterChip(label, m_chipStrip);
                // An invalid QVariant means no filter, which is "All". "Inbox" carries a filter
                // that is present, so the two stay distinct.
                chip->setProperty("filter", filter ? QVariant(*filter) : QVariant());
                connect(chip, &QAbstractButton::clicked, this,
                        [this, filter] { m_model->setSelectedProjectId(filter); });
                m_chipLayout->addWidget(chip);
                m_chips.append(chip);
            };
            addChip(QStringLiteral("All"), std::nullopt);
            addChip(QStringLiteral("Inbox"), QString());
            for (const Project& p : projects)
                addChip(p.name, p.id);
        }
        m_chipLayout->addStretch(1);
        // Measured after the chips are in, since the strip's size hint depends on them.
        m_filterRow->setFixedHeight(m_chipStrip->sizeHint().height());
    }
    const std::optional<QString>& selected = m_model->selectedProjectId();
    for (HistoryFilterChip* chip : m_chips) {
        const QVariant filter = chip->property("filter");
        // With "p1" selected, the chip holding "p1" matches; "All" has an invalid property and
        // lights up only when nothing is selected.
        const bool isSelected = filter.isValid() ? selected.has_value() && *selected == filter.toString()
                                                 : !selected.has_value();
        chip->setSelectedChip(isSelected);
    }
}

// Lists the entries from top to bottom. A trash section gets its heading only when it has items.
// Projects and templates come straight from the store, so the chips narrow only the tasks.
QList<TaskListEntry> CompletedHistoryView::entries() const
{
    QList<TaskListEntry> list;
    const HistoryStore& store = *m_store;
    if (m_model->viewMode() == HistoryModel::kDeleted) {
        const QList<MKTask>& tasks = m_model->filteredTasks();
        if (m_model->trashCount() > 0)
            list.append(piece(kEmptyTrashKey, {}));
        if (!store.deletedProjects().isEmpty()) {
            list.append(
                piece(kSectionPrefix + QStringLiteral("Projects"), QString::number(store.deletedProjects().size())));
            // makePiece() finds the project by id and ignores this text, which records name and
            // icon so that an edit changes the entry. A missing icon is written as a second
            // separator: "Home" without an icon gives the name and two separators, with an empty
            // icon the name and one.
            for (const Project& p : store.deletedProjects())
                list.append(
                    piece(kProjectPrefix + p.id, p.name + QChar(0x1f) + p.icon.value_or(QStringLiteral("\x1f"))));
        }
        if (!store.deletedTemplates().isEmpty()) {
            list.append(
                piece(kSectionPrefix + QStringLiteral("Templates"), QString::number(store.deletedTemplates().size())));
            for (const TaskTemplate& t : store.deletedTemplates())
                list.append(piece(kTemplatePrefix + t.id, t.name + QChar(0x1f) + t.icon));
        }
        if (!tasks.isEmpty()) {
            list.append(piece(kSectionPrefix + QStringLiteral("Tasks"), QString::number(tasks.size())));
            for (const MKTask& task : tasks) {
                TaskListEntry entry = piece(kTaskPrefix + task.id, task.title);
                // Unlike projects and templates, a deleted task travels in the entry itself, and
                // makePiece() takes it from there.
                entry.task = task;
                list.append(entry);
            }
        }
    } else {
        for (const HistoryGroup& group : m_model->groupedByDate()) {
            list.append(piece(kGroupPrefix + group.label, QString::number(group.tasks.size())));
            for (const MKTask& task : group.tasks)
                list.append(TaskListEntry::row(task, false));
        }
    }
    // Added in both modes, so the result holds at least this entry.
    list.append(TaskListEntry::spacer(QStringLiteral("end"), 40));
    return list;
}

// Builds the widget for one entry under the given parent. Returns null for an unknown key, or when
// the project or template is no longer in the store's deleted list.
QWidget* CompletedHistoryView::makePiece(const TaskListEntry& entry, QWidget* parent)
{
    const QString& key = entry.key;
    const HistoryStore& store = *m_store;
    if (key == kEmptyTrashKey) {
        auto* button = new EmptyTrashButton(parent);
        connect(button, &QAbstractButton::clicked, this, &CompletedHistoryView::askEmptyTrash);
        return button;
    }
    if (key.startsWith(kGroupPrefix))
        return new HistorySectionHeader(key.mid(kGroupPrefix.size()), entry.text.toLongLong(), parent);
    if (key.startsWith(kSectionPrefix))
        return new HistorySectionHeader(key.mid(kSectionPrefix.size()), entry.text.toLongLong(), parent);
    if (key.startsWith(kProjectPrefix)) {
        const QString id = key.mid(kProjectPrefix.size());
        // The entry holds only the id, so the project is looked up again. The restore action
        // captures a copy, which stays valid when the store's list changes.
        for (const Project& p : store.deletedProjects()) {
            if (p.id != id)
                continue;
            // An empty symbol name stays as stored; only a missing one falls back.
            return new TrashRow(
                p.icon.value_or(QStringLiteral("folder.fill")), p.name, [this, p] { m_model->restoreProject(p); },
                parent);
        }
        return nullptr;
    }
    if (key.startsWith(kTemplatePrefix)) {
        const QString id = key.mid(kTemplatePrefix.size());
        for (const TaskTemplate& t : store.deletedTemplates()) {
            if (t.id == id)
                return new TrashRow(
                    t.icon, t.name, [this, t] { m_model->restoreTemplate(t); }, parent);
        }
        return nullptr;
    }
    if (key.startsWith(kTaskPrefix)) {
        // Copied because the restore action runs long after this call, when the entry may be gone.
        const MKTask task = entry.task;
        return new TrashRow(
            task, m_services.rows.desktop, [this, task] { m_model->restoreTask(task); }, parent);
    }
    return nullptr;
}

// Returns true when the widget now shows the entry, and false when it can't be reused.
bool CompletedHistoryView::rebindPiece(QWidget* piece, const TaskListEntry& entry)
{
    // Section headings come into view with every page of the history; the
    // trash's rows keep their restore action and are built anew.
    auto* header = qobject_cast<HistorySectionHeader*>(piece);
    if (!header)
        return false;
    const QString& key = entry.key;
    // For "group:Today" with text "3", the six characters of the prefix are cut off and the
    // heading shows "Today" with 3.
    if (key.startsWith(kGroupPrefix))
        header->setContent(key.mid(kGroupPrefix.size()), entry.text.toLongLong());
    else if (key.startsWith(kSectionPrefix))
        header->setContent(key.mid(kSectionPrefix.size()), entry.text.toLongLong());
    else
        return false;
    return true;
}

void CompletedHistoryView::refresh()
{
    rebuildChips();
    switch (m_model->content()) {
    case HistoryModel::Content::completedEmpty: m_content->setCurrentWidget(m_completedEmpty); break;
    case HistoryModel::Content::trashEmpty: m_content->setCurrentWidget(m_trashEmpty); break;
    case HistoryModel::Content::list: m_content->setCurrentWidget(m_list); break;
    }
    // Entries are set even while an empty state shows, so the hidden list doesn't keep rows from
    // the previous mode or filter.
    m_list->setEntries(entries());
}

void CompletedHistoryView::openTask(const MKTask& task)
{
    openTaskEditor(m_services.rows, m_services.confirmations, task, false, this);
}

// Nothing is deleted here: emptyTrash() runs from the callback given to the presenter. The count
// in the message is the one at the time of asking.
void CompletedHistoryView::askEmptyTrash()
{
    ConfirmationRequest request;
    request.title = QStringLiteral("Empty Trash");
    request.message = HistoryModel::emptyTrashMessage(m_model->trashCount());
    request.confirmText = QStringLiteral("Delete All");
    request.cancelText = QStringLiteral("Cancel");
    request.destructive = true;
    request.parent = window();
    ConfirmationPresenter& confirmations = ConfirmationPresenter::orWindowModal(m_services.confirmations);
    confirmations.confirm(request, [this] { m_model->emptyTrash(); });
}

void CompletedHistoryView::showRefusal(const QString& sentence)
{
    // Static, so the fallback presenter outlives this call and is shared by all screens of this
    // class.
    static WidgetAlertPresenter fallback;
    AlertPresenter& alerts = m_services.alerts ? *m_services.alerts : fallback;
    alerts.showAlert({kCouldntDelete, sentence, window()});
}

void CompletedHistoryView::paintEvent(QPaintEvent*)
{
    // One flat colour, no gradient.
    QPainter(this).fillRect(rect(), ColorRoles::of(this).flatBackground());
}

void CompletedHistoryView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only refusals from now on: a sentence already waiting is not ours.
    m_model->setTakingPermissionErrors(true);
    m_takeover.claim(this);
}

// Undoes both steps of showEvent(); the two must stay paired, or a hidden screen would go on
// taking refusals.
void CompletedHistoryView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_model->setTakingPermissionErrors(false);
    m_takeover.release();
}

// Also called at the end of the constructor, and needs both empty states built by then. The pinned
// title exists only in a fixed mode.
void CompletedHistoryView::applyColors()
{
    const ColorRoles roles = ColorRoles::of(this);
    if (m_pinned)
        ColorRoles::setTextColor(m_pinned, HistoryTitleToggle::activeTitleColor(roles.theme(), roles.mode()));
    for (QWidget* state : {m_completedEmpty, m_trashEmpty})
        if (auto* label = state->findChild<QLabel*>(QStringLiteral("emptyStateText")))
            ColorRoles::setTextColor(label, roles.quietText());
    // The background colour is read in paintEvent(), so a repaint is enough to change it.
    update();
}

} // namespace mk
