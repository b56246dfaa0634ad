/*
 * Shows the board model as a horizontally scrolling row of column widgets followed by the add
 * tile. User actions reach the model through callbacks, and the model's changed signal comes back
 * to apply, which touches only the columns and cards named in it. Widgets are kept by column key
 * and reused across changes. Adding a column goes through a prompt whose answer is handed to the
 * model.
 */
#include "ui/projects/KanbanBoardView.h"

#include "ui/components/AlertPresenter.h"
#include "ui/components/TaskEditorPresenter.h"
#include "ui/projects/KanbanAddColumnTile.h"
#include "ui/projects/KanbanBoardModel.h"
#include "ui/projects/KanbanColumn.h"
#include "ui/projects/KanbanColumnNames.h"
#include "ui/projects/KanbanStore.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mk {

namespace {

// The fallback for boards given no presenter of their own: created at first use and shared by all
// of them.
AlertPresenter& dialogAlerts()
{
    static WidgetAlertPresenter presenter;
    return presenter;
}

} // namespace

// The store adapter and the model both become children of this view, which thereby owns them. The
// store in `services.rows` is dereferenced here and must not be null.
KanbanBoardView::KanbanBoardView(Services services, QString projectId, QWidget* parent)
    : QWidget(parent),
      m_services(services),
      m_model(new KanbanBoardModel({new FirestoreKanbanStore(*services.rows.store, this), services.rows.clock},
                                   std::move(projectId), this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Columns past the right edge show by the bar, as in any desktop list.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    layout->addWidget(m_scroll);

    m_content = new QWidget(m_scroll);
    m_content->setAutoFillBackground(false);
    m_row = new QHBoxLayout(m_content);
    m_row->setContentsMargins(16, 8, 16, 0);
    m_row->setSpacing(kColumnSpacing);
    m_tile = new KanbanAddColumnTile(m_content);
    connect(m_tile, &KanbanAddColumnTile::clicked, this, [this] {
        m_model->beginAddColumn();
        askForColumnName();
    });
    // The row always ends in the tile and a stretch, which keeps the columns to the left;
    // reconcileColumns inserts its widgets in front of these two.
    m_row->addWidget(m_tile, 0, Qt::AlignTop);
    m_row->addStretch(1);
    m_scroll->setWidget(m_content);
    // The scroll area fills what it holds; the board shows the screen's
    // themed background through.
    m_content->setAutoFillBackground(false);

    // The model computed its first state in its own constructor, before anyone was connected, so
    // that state is fetched by hand here. Column widgets must exist before they can be given
    // cards.
    reconcileColumns();
    for (const auto& column : m_model->columns())
        m_columns.value(column.key)->setCards(m_model->cardsForColumn(column.key));
    connect(m_model, &KanbanBoardModel::changed, this, &KanbanBoardView::apply);
}

KanbanBoardView::~KanbanBoardView() = default;

QString KanbanBoardView::displayName(const QString& key)
{
    return KanbanColumnNames::displayName(key);
}

void KanbanBoardView::apply(const KanbanBoardChange& change)
{
    // Columns come first, so that a column added by this change has its widget when its cards are
    // handed over below.
    if (change.columnsChanged)
        reconcileColumns();
    for (const KanbanBoardColumn& column : m_model->columns()) {
        const auto diff = change.cards.constFind(column.key);
        if (diff == change.cards.cend())
            continue;
        // The model already holds the new cards; the difference tells the widget how they follow
        // from those it shows.
        if (KanbanColumn* widget = m_columns.value(column.key))
            widget->setCards(m_model->cardsForColumn(column.key), *diff);
    }
}

void KanbanBoardView::reconcileColumns()
{
    QHash<QString, KanbanColumn*> kept;
    QList<KanbanColumn*> order;
    for (const KanbanBoardColumn& column : m_model->columns()) {
        // Taking each widget that is still needed out of m_columns leaves behind exactly those
        // whose column is gone.
        KanbanColumn* widget = m_columns.take(column.key);
        if (!widget)
            widget = makeColumn(column.key, column.title);
        widget->setTitle(column.title);
        kept.insert(column.key, widget);
        order.append(widget);
    }
    // A column may be gone while its own rename is still on the stack.
    for (KanbanColumn* gone : std::as_const(m_columns)) {
        // The widget leaves the row and the screen at once, though its deletion waits for the
        // event loop.
        m_row->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    // Places are settled from left to right: with B, A, tile in the row and A, B wanted, step 0
    // puts A in front and step 1 puts B behind it, leaving the tile after both.
    for (qsizetype i = 0; i < order.size(); ++i) {
        m_row->removeWidget(order[i]);
        m_row->insertWidget(int(i), order[i]);
    }
    m_columns = std::move(kept);
    m_order = std::move(order);
}

// The callbacks capture the key by value, so a widget serves one key for life; a rename that
// changes the key leads to a new widget through reconcileColumns.
KanbanColumn* KanbanBoardView::makeColumn(const QString& key, const QString& title)
{
    KanbanColumn::Callbacks callbacks;
    callbacks.onDrop = [this, key](const QString& taskId) { m_model->moveTask(taskId, key); };
    callbacks.onToggle = [this](const MKTask& task) { m_model->toggle(task); };
    callbacks.onTap = [this](const MKTask& task) { openTask(task); };
    callbacks.onRename = [this, key](const QString& name) { m_model->renameColumn(key, name); };
    callbacks.onDelete = [this, key] { m_model->deleteColumn(key); };
    auto* widget = new KanbanColumn(m_services.rows, title, key, std::move(callbacks), m_content);
    // A child created after its parent is on screen starts out hidden, as happens with columns
    // added later.
    widget->show();
    return widget;
}

void KanbanBoardView::openTask(const MKTask& task)
{
    // Without an editor a tap on a card does nothing.
    if (m_services.rows.editor)
        m_services.rows.editor->openEditor(task);
}

void KanbanBoardView::askForColumnName()
{
    AlertPresenter& alerts = m_services.alerts ? *m_services.alerts : dialogAlerts();
    PromptRequest request;
    request.title = tr("New Column");
    request.message = tr("Enter a name for the new column.");
    request.fieldText = m_model->newColumnName();
    request.placeholder = tr("Column name");
    request.fieldIdentifier = QStringLiteral("kanban_field_newColumnName");
    request.buttons = {{tr("Cancel"), PromptButton::Role::cancel, QStringLiteral("kanban_button_cancelAddColumn")},
                       {tr("Add"), PromptButton::Role::none, QStringLiteral("kanban_button_addColumn")}};
    request.parent = window();
    // The answer may arrive after the board is gone, so the model is held by a guarded pointer
    // that turns null on its deletion.
    alerts.showPrompt(request, [model = QPointer<KanbanBoardModel>(m_model)](int button, const QString& text) {
        if (!model)
            return;
        // 1 is the place of "Add" in the button list above, so the two must be changed together;
        // any other value cancels and clears the name.
        if (button == 1) {
            model->setNewColumnName(text);
            model->addColumn();
        } else {
            model->cancelAddColumn();
        }
    });
}

} // namespace mk
