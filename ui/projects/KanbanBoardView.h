#pragma once

#include "ui/components/TaskRowServices.h"

#include <QHash>
#include <QList>
#include <QWidget>

class QHBoxLayout;
class QScrollArea;

namespace mk {

class AlertPresenter;
class KanbanAddColumnTile;
class KanbanBoardModel;
class KanbanColumn;
struct KanbanBoardChange;
struct MKTask;

// A project's tasks as a kanban board: its columns side by side in a
// horizontal scroll area, then the tile that adds a column. Drops, toggles
// and column edits go to KanbanBoardModel; cards open in the task editor.
// Refusals of the store reach the user through the window's permission
// alert, like every other screen's.
class KanbanBoardView : public QWidget {
    Q_OBJECT
public:
    struct Services {
        // Store (required), sheets, task editor, desktop, scheduler, clock
        // and calendar of the cards.
        TaskRowServices rows;
        // Shows the new-column alert; null: a dialog over the window.
        AlertPresenter* alerts = nullptr;
    };

    static constexpr int kColumnSpacing = 12;

    KanbanBoardView(Services services, QString projectId, QWidget* parent = nullptr);
    ~KanbanBoardView() override;

    static QString displayName(const QString& key);

    KanbanBoardModel& model() const { return *m_model; }
    // The columns in board order, and one by key.
    QList<KanbanColumn*> columns() const { return m_order; }
    KanbanColumn* column(const QString& key) const { return m_columns.value(key); }
    KanbanAddColumnTile* addTile() const { return m_tile; }
    QScrollArea* scrollArea() const { return m_scroll; }

private:
    void apply(const KanbanBoardChange& change);
    void reconcileColumns();
    KanbanColumn* makeColumn(const QString& key, const QString& title);
    void openTask(const MKTask& task);
    void askForColumnName();

    Services m_services;
    KanbanBoardModel* m_model;
    QScrollArea* m_scroll;
    QWidget* m_content;
    QHBoxLayout* m_row;
    KanbanAddColumnTile* m_tile;
    QHash<QString, KanbanColumn*> m_columns;
    QList<KanbanColumn*> m_order;
};

} // namespace mk
