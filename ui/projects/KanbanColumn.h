#pragma once

#include "models/MKTask.h"
#include "ui/components/TaskListEntry.h"
#include "ui/components/TaskRowServices.h"
#include "ui/theme/AppearanceMode.h"

#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class QPushButton;
class QToolButton;

namespace mk {

class KanbanCard;
class TaskListView;

// One column of the kanban board: the header (title, count, options menu,
// rename in place) over a scrolling stack of cards that are built as they
// come into view. Every card drags away as its task id in plain text; the
// whole column takes a text drop and hands its first line to onDrop,
// whatever the position. What a drop, a toggle or a rename means is the
// board's business.
class KanbanColumn : public QWidget {
    Q_OBJECT
public:
    // The column's fill, laid over the screen's colour.
    static QColor background(AppearanceMode mode);
    static constexpr int kWidth = 260;
    static constexpr int kInset = 8;
    static inline const QString kRenameFieldIdentifier = QStringLiteral("kanban_field_columnName");
    static inline const QString kMenuIdentifier = QStringLiteral("kanban_menu_columnOptions");
    static inline const QString kRenameIdentifier = QStringLiteral("kanban_button_renameColumn");
    static inline const QString kDeleteIdentifier = QStringLiteral("kanban_button_deleteColumn");
    static inline const QString kConfirmIdentifier = QStringLiteral("kanban_button_confirmRename");

    struct Callbacks {
        std::function<void(const QString& taskId)> onDrop;
        std::function<void(const MKTask&)> onToggle;
        std::function<void(const MKTask&)> onTap;
        // Absent: the title cannot be renamed and the menu has no "Rename".
        std::function<void(const QString& name)> onRename;
        // Absent: the menu has no delete entry.
        std::function<void()> onDelete;
    };

    KanbanColumn(const TaskRowServices& services, QString title, QString columnKey, Callbacks callbacks,
                 QWidget* parent = nullptr);

    const QString& title() const { return m_title; }
    const QString& columnKey() const { return m_columnKey; }
    // What a screen reader calls the column's options button.
    static QString optionsName(const QString& title);
    void setTitle(const QString& title);
    // The cards in order; `diff` says what changed since the last call.
    void setCards(QList<TaskListEntry> cards, const TaskListDiff& diff);
    void setCards(QList<TaskListEntry> cards);
    int count() const;

    // The rename in place.
    bool isEditing() const { return m_editing; }
    QString editText() const;
    void startRename();
    void commitRename();

    // The drag of a card: its payload and the picture under the pointer.
    static QMimeData* dragData(const MKTask& task);
    // Translucent where the window system composites the drag window; else
    // the same colours laid over the screen's background, opaque, since a
    // translucent pixel would show as whatever the server fills in.
    QPixmap dragPreview(const MKTask& task, bool translucent) const;

    // Parts, for the board and for tests.
    QPushButton* titleButton() const { return m_titleButton; }
    QLabel* titleLabel() const { return m_titleLabel; }
    QLineEdit* renameField() const { return m_field; }
    QLabel* countLabel() const { return m_count; }
    QToolButton* optionsButton() const { return m_options; }
    // Brought up to date with the column's count and colours first.
    QMenu* optionsMenu() const;
    QToolButton* confirmButton() const { return m_confirm; }
    TaskListView* list() const { return m_list; }
    // The live card of a task, if it is in view.
    KanbanCard* cardFor(const QString& taskId) const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QWidget* makeCard(const TaskListEntry& entry, QWidget* parent);
    void rebuildMenu();
    void showMode();
    void applyLook();
    void startDrag(KanbanCard* card);

    TaskRowServices m_services;
    QString m_title;
    QString m_columnKey;
    Callbacks m_callbacks;
    bool m_editing = false;
    int m_menuCount = -1;
    bool m_menuStale = true;

    QWidget* m_header = nullptr;
    QPushButton* m_titleButton = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLineEdit* m_field = nullptr;
    QLabel* m_count = nullptr;
    QToolButton* m_options = nullptr;
    QMenu* m_menu = nullptr;
    QToolButton* m_confirm = nullptr;
    TaskListView* m_list = nullptr;

    QPointer<KanbanCard> m_pressedCard;
    QPoint m_pressPos;
};

} // namespace mk
