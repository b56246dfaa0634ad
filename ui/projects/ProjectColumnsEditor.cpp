/*
 * Shows the model's column keys as draggable rows and passes drags, deletions and new names back
 * to the model. rebuildRows() recreates the rows and remembers what it drew in m_shownColumns and
 * m_shownDeletable; sync() compares these with the model to decide whether a rebuild is needed.
 * The class listens to no model signal, so after an add, a deletion or a typed name the widgets
 * catch up when sync() is called. Work that destroys rows is put off to the next event loop pass.
 */
#include "ui/projects/ProjectColumnsEditor.h"

#include "ui/components/ColorRoles.h"
#include "ui/components/FormListEditing.h"
#include "ui/components/FormSection.h"
#include "ui/components/IconProvider.h"
#include "ui/components/Identifier.h"
#include "ui/projects/ProjectSettingsModel.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace mk {

namespace {
constexpr int kRowHeight = 34;
}

ProjectColumnsEditor::ProjectColumnsEditor(ProjectSettingsModel& model, QWidget* parent)
    : QWidget(parent), m_model(model)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_section = new FormSection(QStringLiteral("Kanban Columns"), this);
    m_list = newReorderableFormList(QStringLiteral("projectSettings_list_kanbanColumns"), m_section);
    m_listHolder = m_section->addRow(m_list);
    // Qt reports the source rows as an inclusive range and the target as an index counted before
    // the move: dragging the first of three rows to the end gives start 0, end 0, row 3.
    connect(m_list->model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int start, int end, const QModelIndex&, int row) {
                // Changes made by rebuildRows() itself must not be taken for a drag and sent back
                // to the model.
                if (m_rebuilding)
                    return;
                QList<int> sources;
                for (int i = start; i <= end; ++i)
                    sources << i;
                // The list finishes its drop before its rows may be rebuilt.
                QTimer::singleShot(0, this, [this, sources, row] {
                    // The rebuild follows whatever the model made of the move, so the rows show
                    // its order and not merely the dropped one.
                    m_model.moveColumns(sources, row);
                    rebuildRows();
                });
            });

    const FormAddRow addRow = makeFormAddRow(
        QStringLiteral("New column name"), QStringLiteral("projectSettings_field_newColumnName"),
        QStringLiteral("projectSettings_button_addColumn"), QStringLiteral("Add Column"), m_section);
    m_name = addRow.field;
    m_add = addRow.add;
    m_section->addRow(addRow.row);
    column->addWidget(m_section);
    // Return in the field adds nothing; only the button does.
    connect(m_name, &QLineEdit::textEdited, &m_model, &ProjectSettingsModel::setNewColumnName);
    connect(m_add, &QToolButton::clicked, &m_model, &ProjectSettingsModel::addColumn);
    sync();
}

void ProjectColumnsEditor::sync()
{
    // Typing in the name field changes neither value, so the rows are left alone then.
    if (m_shownColumns != m_model.kanbanColumns() || m_shownDeletable != m_model.canRemoveColumns())
        rebuildRows();
    // Setting equal text again would send the cursor to the end while the user types. setText()
    // does not emit textEdited, so this does not loop back into the model.
    if (m_name->text() != m_model.newColumnName())
        m_name->setText(m_model.newColumnName());
    m_add->setEnabled(m_model.canAddColumn());
    m_add->setIcon(IconProvider::shared().icon(u"plus.circle.fill", ColorRoles::of(this).accentMark(), 18));
}

void ProjectColumnsEditor::rebuildRows()
{
    m_rebuilding = true;
    const ColorRoles c = ColorRoles::of(this);
    m_shownColumns = m_model.kanbanColumns();
    m_shownDeletable = m_model.canRemoveColumns();
    m_list->clear();
    // The delete handler below captures i, the position at the time of this rebuild, so the rows
    // must be rebuilt whenever the order changes.
    for (int i = 0; i < m_shownColumns.size(); ++i) {
        auto* entry = new QListWidgetItem(m_list);
        entry->setData(Qt::UserRole, m_shownColumns[i]);
        // Created without a parent; setItemWidget() below hands it to the list, which then deletes
        // it with its item.
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 2, 0, 2);
        auto* title = new QLabel(ProjectSettingsModel::kanbanColumnDisplay(m_shownColumns[i]), row);
        title->setTextFormat(Qt::PlainText);
        title->setObjectName(QStringLiteral("projectSettings_text_columnName"));
        ColorRoles::setTextColor(title, c.primaryText());
        h->addWidget(title, 1);
        if (m_shownDeletable) {
            auto* remove = identified(new QToolButton(row), QStringLiteral("projectSettings_button_deleteColumn"));
            remove->setAutoRaise(true);
            remove->setCursor(Qt::PointingHandCursor);
            remove->setIcon(IconProvider::shared().icon(u"minus.circle.fill",
                                                        ColorRoles::withOpacity(ColorRoles::systemRed(), 0.7), 16));
            // The row goes with the rebuild its own click starts.
            connect(remove, &QToolButton::clicked, this,
                    [this, i] { QTimer::singleShot(0, this, [this, i] { m_model.removeColumn(i); }); });
            h->addWidget(remove);
        }
        entry->setSizeHint(QSize(200, kRowHeight));
        m_list->setItemWidget(entry, row);
    }
    // The list is made as tall as its rows: three columns give 3 * 34 = 102 pixels.
    m_list->setFixedHeight(int(m_shownColumns.size()) * kRowHeight);
    m_listHolder->setVisible(!m_shownColumns.isEmpty());
    m_rebuilding = false;
}

bool ProjectColumnsEditor::event(QEvent* event)
{
    // Icons and text colours are fixed when a row is built, and sync() alone would skip rows whose
    // keys are unchanged, hence the explicit rebuild. sync() then renews the add button's icon.
    if (event->type() == environmentChangeEventType()) {
        rebuildRows();
        sync();
    }
    return QWidget::event(event);
}

} // namespace mk
