/*
 * Shows the form's checklist as rows of widgets and writes what the user does back into the form,
 * which holds the items themselves. Clicks and typing call the form; sync() carries the form's
 * state to the widgets. Only the constructor calls sync() here, so the owner has to call it after
 * the form changes. It compares the item ids with m_shape, rebuilds the rows when they differ,
 * then restyles each row. Rows and items are matched by position, so a rebuild must come before
 * any styling.
 */
#include "ui/tasks/ChecklistEditor.h"

#include "ui/components/AppearanceColors.h"
#include "ui/components/IconProvider.h"
#include "ui/components/Identifier.h"
#include "ui/components/InteractiveButtonStyle.h"
#include "ui/components/TabOrder.h"
#include "ui/tasks/TaskEditorForm.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace mk {

namespace {

// A glyph alone, heard as `spokenName`.
QToolButton* glyphButton(QWidget* parent, const QString& identifier, const QString& spokenName, int size)
{
    auto* b = identified(new QToolButton(parent), identifier, spokenName);
    b->setAutoRaise(true);
    b->setIconSize(QSize(size, size));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QLineEdit* plainField(QWidget* parent, const QString& identifier, const QString& spokenName)
{
    auto* f = identified(new QLineEdit(parent), identifier, spokenName);
    f->setFrame(false);
    QPalette p = f->palette();
    // The transparent base lets the sheet show through, so the field reads as plain text on it.
    p.setColor(QPalette::Base, Qt::transparent);
    f->setPalette(p);
    return f;
}

} // namespace

ChecklistEditor::ChecklistEditor(TaskEditorForm& form, QWidget* parent) : QWidget(parent), m_form(form)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* rows = new QWidget(this);
    m_rowsLayout = new QVBoxLayout(rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(6);
    layout->addWidget(rows);

    m_addRow = new QWidget(this);
    auto* add = new QHBoxLayout(m_addRow);
    add->setContentsMargins(0, 0, 0, 0);
    add->setSpacing(10);
    auto* addButton = glyphButton(m_addRow, QStringLiteral("taskEdit_button_addSubtask"),
                                  QStringLiteral("Add checklist item"), 18);
    InteractiveButtonStyle::apply(addButton);
    addButton->setToolTip(QStringLiteral("Add checklist item"));
    m_addField = plainField(m_addRow, QStringLiteral("taskEdit_field_addSubtask"),
                            QStringLiteral("New checklist item"));
    m_addField->setPlaceholderText(QStringLiteral("Add item…"));
    add->addWidget(addButton);
    add->addWidget(m_addField, 1);
    layout->addWidget(m_addRow);

    connect(addButton, &QToolButton::clicked, this, [this] { m_form.addSubtask(); });
    // textEdited fires for the user's edits, not for setText(), so a title that sync() puts into
    // the field does not come back here.
    connect(m_addField, &QLineEdit::textEdited, this, [this](const QString& text) { m_form.newSubtaskTitle = text; });
    connect(m_addField, &QLineEdit::returnPressed, this, [this] { m_form.addSubtask(); });
    connect(&m_form, &TaskEditorForm::addSubtaskFocusRequested, this, [this] {
        m_addField->setFocus();
        // Once more after the rows were rebuilt for the new item.
        QTimer::singleShot(0, m_addField, [field = m_addField] { field->setFocus(); });
    });
    sync();
}

// The buttons and fields take their own presses, so what arrives here fell on the gaps around
// them. The add row is a direct child, so its geometry and the event's position share one
// coordinate system.
void ChecklistEditor::mousePressEvent(QMouseEvent* event)
{
    // A click anywhere on the add row puts the cursor into its field.
    if (m_addRow->geometry().contains(event->position().toPoint())) {
        m_form.addSubtaskFocused = true;
        m_addField->setFocus();
    }
    // The base class ignores the press, which lets it go on to the parent widget.
    QWidget::mousePressEvent(event);
}

void ChecklistEditor::sync()
{
    QList<QString> shape;
    for (const SubTask& s : m_form.subtasks)
        shape.append(s.id);
    // Adding, deleting or moving an item changes the shape; a new title or a completion does not.
    // Going from ids [a, b] to [b, a] therefore rebuilds. An empty list on the first call equals
    // the empty m_shape and builds nothing.
    if (shape != m_shape) {
        m_shape = shape;
        rebuildRows();
    }
    for (int i = 0; i < m_form.subtasks.size(); ++i)
        styleRow(i);
    // setText() moves the cursor to the end, so a field that already agrees with the form is left
    // alone.
    if (m_addField->text() != m_form.newSubtaskTitle) {
        const QSignalBlocker block(m_addField);
        m_addField->setText(m_form.newSubtaskTitle);
    }
    const AppearanceColors c = AppearanceColors::of(this);
    // The button is not kept as a member, so it is found by name. Its icon is set on every sync to
    // follow the current appearance colors.
    if (auto* addButton = findChild<QToolButton*>(QStringLiteral("taskEdit_button_addSubtask")))
        addButton->setIcon(icon(QStringLiteral("plus.circle"), c.emphasis, 18));
}

// The key joins the symbol, the color with its alpha and the size, as in "circle#ff80808018". A
// changed color thus gets a new glyph, while the old one stays in the cache.
QIcon ChecklistEditor::icon(const QString& symbol, const QColor& color, int size)
{
    // Fifty rows share a handful of glyphs: draw each once.
    const QString key = symbol + color.name(QColor::HexArgb) + QString::number(size);
    auto it = m_icons.find(key);
    if (it == m_icons.end())
        it = m_icons.insert(key, IconProvider::shared().icon(symbol, color, size));
    return *it;
}

void ChecklistEditor::rebuildRows()
{
    // takeAt() hands over the layout item but leaves its widget alive, so both are deleted. The
    // widgets go at once, with any focus or cursor they held. An empty layout returns null and
    // ends the loop.
    while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QList<QWidget*> rows;
    for (int i = 0; i < m_form.subtasks.size(); ++i) {
        auto* row = new QWidget(this);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(10);
        auto* toggle = glyphButton(row, QStringLiteral("taskEdit_button_subtaskToggle"),
                                   QStringLiteral("Mark Complete"), 18);
        auto* title = plainField(row, QStringLiteral("taskEdit_field_subtaskTitle"), QStringLiteral("Checklist item"));
        auto* remove = glyphButton(row, QStringLiteral("taskEdit_button_subtaskDelete"),
                                   QStringLiteral("Delete Checklist Item"), 16);
        h->addWidget(toggle);
        h->addWidget(title, 1);
        h->addWidget(remove);
        m_rowsLayout->addWidget(row);
        rows.append(row);
        title->setText(m_form.subtasks[i].title);
        // The captured index fits this row only while the order of ids stands; sync() replaces
        // rows and handlers together when it changes.
        connect(toggle, &QToolButton::clicked, this, [this, i] { m_form.toggleSubtask(i); });
        connect(title, &QLineEdit::textEdited, this,
                [this, i](const QString& text) { m_form.setSubtaskTitle(i, text); });
        // Deleting rebuilds the rows, this button among them: leave first.
        connect(remove, &QToolButton::clicked, this,
                [this, i] { QTimer::singleShot(0, this, [this, i] { m_form.deleteSubtask(i); }); });
    }
    // The rows are made after the rest of the sheet; the keyboard meets
    // them where they stand, before the row that adds one.
    rows.append(m_addRow);
    // With no stop ahead of the list, the tab order stays as the widgets' creation left it.
    if (QWidget* before = stopBefore())
        chainBlocksInTabOrder(before, rows);
}

// Walks backwards through the focus chain, which is a ring: arriving back at this widget means
// that no stop was found. The editor's own descendants are skipped, because they are what gets
// placed after the result. A widget that takes focus by click alone lacks the TabFocus bit and is
// skipped too.
QWidget* ChecklistEditor::stopBefore() const
{
    // The editor takes no focus itself but keeps its place in the chain,
    // where it was made: the stop ahead of it is what precedes the list.
    for (QWidget* w = previousInFocusChain(); w && w != this; w = w->previousInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !isAncestorOf(w))
            return w;
    return nullptr;
}

// The object names repeat in every row, so the look-ups start from this row's widget, not from the
// editor. `row` must be valid both in the layout and in the form's list.
void ChecklistEditor::styleRow(int row)
{
    QWidget* w = m_rowsLayout->itemAt(row)->widget();
    const SubTask& item = m_form.subtasks[row];
    const AppearanceColors c = AppearanceColors::of(this);
    auto* toggle = w->findChild<QToolButton*>(QStringLiteral("taskEdit_button_subtaskToggle"));
    auto* title = w->findChild<QLineEdit*>(QStringLiteral("taskEdit_field_subtaskTitle"));
    auto* remove = w->findChild<QToolButton*>(QStringLiteral("taskEdit_button_subtaskDelete"));
    toggle->setIcon(icon(item.isCompleted ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                         item.isCompleted ? c.emphasis : c.mutedText, 18));
    // The spoken name tells what a press will do, not the present state.
    toggle->setAccessibleName(item.isCompleted ? QStringLiteral("Mark Incomplete") : QStringLiteral("Mark Complete"));
    remove->setIcon(icon(QStringLiteral("xmark.circle.fill"), c.mutedText, 16));
    if (title->text() != item.title) {
        const QSignalBlocker block(title);
        title->setText(item.title);
    }
    QFont f = title->font();
    f.setStrikeOut(item.isCompleted);
    title->setFont(f);
    QPalette pal = title->palette();
    pal.setColor(QPalette::Text, item.isCompleted ? c.mutedText : c.primaryText);
    title->setPalette(pal);
}

} // namespace mk
