/*
 * Builds the task editor dialog around a TaskEditorForm, which holds the values being edited while
 * the widgets only mirror them. Handlers write a control's value into the form; the form's changed
 * signal then runs sync(), which copies the form back into the controls and decides which sections
 * show and which controls are enabled. A syncing flag and signal blockers keep that copying from
 * being taken for user input. The first showing loads the task, and Save, Duplicate and a
 * confirmed Delete act through the form and then accept the dialog.
 */
#include "ui/tasks/TaskEditSheet.h"

#include "ui/components/LengthLimit.h"
#include "ui/components/ProjectChoiceName.h"

#include "platform/Desktop.h"
#include "ui/components/AccessibleRole.h"
#include "ui/components/AppearanceColors.h"
#include "ui/components/AssigneeBadges.h"
#include "ui/components/ConfirmationPresenter.h"
#include "ui/components/DisabledLook.h"
#include "ui/components/FlatButton.h"
#include "ui/components/FormSection.h"
#include "ui/components/FormToggle.h"
#include "ui/components/IconProvider.h"
#include "ui/components/Identifier.h"
#include "ui/components/PixelFont.h"
#include "ui/components/PlainLabel.h"
#include "ui/components/SheetPresenter.h"
#include "ui/components/TabOrder.h"
#include "ui/components/TimeField.h"
#include "ui/sharing/AssigneePickerView.h"
#include "ui/tasks/ChecklistEditor.h"
#include "ui/tasks/EditorDates.h"
#include "ui/tasks/RecurrenceEditor.h"
#include "ui/tasks/TaskEditorForm.h"
#include "ui/tasks/TaskEditorStore.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace mk {

namespace {

// A link of the title: its label in the accent colour, then the whole
// address shortened in the middle. The whole row is the button.
class LinkRow : public QPushButton {
public:
    // The text is painted instead of being set on the button, so the tooltip, the accessible texts
    // and the size hint have to be given by hand.
    LinkRow(const TaskLinkDetector::Link& link, QWidget* parent) : QPushButton(parent), m_link(link)
    {
        setFlat(true);
        // Push buttons in a dialog are auto-default, so Enter in a text field could otherwise
        // press this one and open the link.
        setAutoDefault(false);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(22);
        setToolTip(plainToolTip(link.url.toString()));
        // Painted: heard by its label, then its address.
        setAccessibleName(link.label);
        setAccessibleDescription(link.url.toString());
    }
    QUrl url() const { return m_link.url; }
    QSize sizeHint() const override { return QSize(200, 22); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppearanceColors c = AppearanceColors::of(this);
        QPainter p(this);
        const QRect r = contentsRect();
        p.setFont(pixelFont(font(), 15));
        const QFontMetrics lm = p.fontMetrics();
        // The label gets its own width plus a spare pixel, but at most half the row. In a row 400
        // wide, a 120 pixel label takes 121 and the address starts at 129; a 300 pixel label is
        // cut to 200 and the address starts at 208.
        const int labelWidth = std::min(lm.horizontalAdvance(m_link.label) + 1, r.width() / 2);
        p.setPen(c.accent);
        p.drawText(QRect(r.left(), r.top(), labelWidth, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   lm.elidedText(m_link.label, Qt::ElideRight, labelWidth));
        p.setFont(pixelFont(font(), 12));
        const QFontMetrics um = p.fontMetrics();
        p.setPen(c.mutedText);
        const int x = r.left() + labelWidth + 8;
        // Cutting the middle keeps both the host at the front and the end of the address readable.
        p.drawText(QRect(x, r.top(), r.right() - x, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   um.elidedText(m_link.url.toString(), Qt::ElideMiddle, r.right() - x));
    }

private:
    TaskLinkDetector::Link m_link;
};

} // namespace

TaskEditSheet::TaskEditSheet(const Services& services, MKTask task, bool isNewTask, QWidget* parent)
    : QDialog(parent), m_services(services)
{
    // These four are used without a null check later on. The confirmation and sheet presenters may
    // be null, as their users fall back to a window-modal form.
    Q_ASSERT(services.store && services.settings && services.clock && services.desktop);
    // Has to exist before buildForm(), which reads the projects from it and passes it by reference
    // to the recurrence and checklist editors.
    m_form = new TaskEditorForm(*services.store, *services.settings, *services.clock, std::move(task), isNewTask, this);
    setObjectName(QStringLiteral("taskEditSheet"));
    setWindowTitle(QStringLiteral("Edit Task"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(kMinimumSize);
    setMaximumSize(kMaximumSize);
    resize(kIdealSize);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildBar());
    // A member who may not edit is told so above the form, whose controls
    // are then drawn disabled.
    m_readOnlyNotice = new QLabel(QStringLiteral("View only: you can't edit tasks in this shared project."), this);
    m_readOnlyNotice->setObjectName(QStringLiteral("taskEdit_text_readOnly"));
    m_readOnlyNotice->setWordWrap(true);
    m_readOnlyNotice->setFont(pixelFont(m_readOnlyNotice->font(), 14));
    m_readOnlyNotice->setContentsMargins(20, 4, 20, 4);
    // Stays hidden until sync() has looked at the user's rights.
    m_readOnlyNotice->hide();
    layout->addWidget(m_readOnlyNotice);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("taskEdit_scroll"));
    // Tab goes to the form's controls; the frame only scrolls them into view.
    scroll->setFocusPolicy(Qt::NoFocus);
    // The form takes the width of the viewport, which is needed because the horizontal scroll bar
    // is off and wider content could not be reached.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(buildForm());
    scroll->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget() turns background filling on for its widget, so this has to come
    // after that call.
    scroll->widget()->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);

    // Connected only after the bar and the form are built, because sync() touches widgets from
    // both without checking them for null.
    connect(m_form, &TaskEditorForm::changed, this, &TaskEditSheet::sync);
    connect(&m_form->store(), &TaskEditorStore::projectsChanged, this, [this] {
        // Refilling the project box drops its current item; sync() then selects the form's project
        // again, so the order matters.
        syncProjects();
        sync();
    });
    // Comes last because it tints widgets that buildBar() and buildForm() create.
    applyColors();
}

TaskEditSheet::~TaskEditSheet() = default;

QWidget* TaskEditSheet::buildBar()
{
    auto* bar = new QWidget(this);
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(12, 10, 12, 10);
    m_cancel = newFlatButton(QStringLiteral("Cancel"), QStringLiteral("taskEdit_button_cancel"), bar);
    m_save = newFlatButton(QStringLiteral("Save"), QStringLiteral("taskEdit_button_save"), bar);
    m_save->setFont(pixelFont(m_save->font(), 14, QFont::DemiBold));
    m_cancel->setFont(pixelFont(m_cancel->font(), 14));
    m_title = new QLabel(QStringLiteral("Edit Task"), bar);
    m_title->setObjectName(QStringLiteral("taskEdit_title"));
    m_title->setFont(pixelFont(m_title->font(), 15, QFont::DemiBold));
    m_title->setAlignment(Qt::AlignCenter);
    h->addWidget(m_cancel);
    h->addWidget(m_title, 1);
    h->addWidget(m_save);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &TaskEditSheet::save);
    return bar;
}

// Sections appear in the order in which they are added here, and each is also kept in m_sections,
// where section() looks them up and sync() enables or disables them. The returned widget has no
// parent yet; the scroll area takes ownership of it.
QWidget* TaskEditSheet::buildForm()
{
    m_content = new QWidget;
    auto* v = new QVBoxLayout(m_content);
    v->setContentsMargins(20, 8, 20, 24);
    v->setSpacing(18);
    auto addSection = [&](const QString& header) {
        auto* s = new FormSection(header, m_content);
        v->addWidget(s);
        m_sections.append(s);
        return s;
    };

    // Title and notes.
    FormSection* titleSection = addSection(QString());
    m_titleField = identified(new QLineEdit, QStringLiteral("taskEdit_field_title"), QStringLiteral("Task title"));
    lengthLimit::sayWhenCut(m_titleField, QStringLiteral("A task title"));
    m_titleField->setPlaceholderText(QStringLiteral("Task title"));
    m_titleField->setFrame(false);
    m_titleField->setFont(pixelFont(m_titleField->font(), 18, QFont::Medium));
    titleSection->addRow(m_titleField);
    // textEdited comes from typing and not from setText(), so the copy made by sync() does not
    // return here and no guard is needed.
    connect(m_titleField, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_form->title = text;
        emit m_form->changed();
    });

    FormSection* notesSection = addSection(QStringLiteral("Notes"));
    m_notes = identified(new QPlainTextEdit, QStringLiteral("taskEdit_field_notes"), QStringLiteral("Notes"));
    m_notes->setFont(pixelFont(m_notes->font(), 16));
    m_notes->setMinimumHeight(80);
    m_notes->setFrameShape(QFrame::NoFrame);
    m_notes->viewport()->setAutoFillBackground(false);
    // Notes are plain text: Tab moves on to the next control, as in every
    // other field of the form, instead of keeping the keyboard inside.
    m_notes->setTabChangesFocus(true);
    notesSection->addRow(m_notes);
    // QPlainTextEdit has no signal for user edits alone: setPlainText() in sync() fires this one
    // too, hence the check. Unlike the other handlers it does not emit changed, so typing notes
    // does not run sync() on each key.
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] {
        if (m_syncing)
            return;
        m_form->notes = m_notes->toPlainText();
    });

    // Left empty here; syncLinks() adds a row for each link found in the title.
    m_linkSection = addSection(QStringLiteral("Link"));

    // Due date and time.
    FormSection* due = addSection(QStringLiteral("Due Date"));
    m_hasDueDate = identified(new FormToggle(QStringLiteral("Has due date")),
                              QStringLiteral("taskEdit_toggle_hasDueDate"));
    due->addRow(m_hasDueDate);
    m_dueDate = identified(new QDateEdit, QStringLiteral("taskEdit_picker_dueDate"));
    // Must precede the next call: a QDateEdit has no calendar widget until its popup is turned on.
    m_dueDate->setCalendarPopup(true);
    nameCalendarArrows(m_dueDate->calendarWidget());
    m_dueDate->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    m_dueDateRow = due->addRow(labelledRow(QStringLiteral("Date"), m_dueDate, due->card()));
    m_hasDueTime = identified(new FormToggle(QStringLiteral("Has due time")),
                              QStringLiteral("taskEdit_toggle_hasDueTime"));
    m_hasDueTimeRow = due->addRow(m_hasDueTime);
    m_dueTime = identified(new TimeField(m_services.settings), QStringLiteral("taskEdit_picker_dueTime"));
    m_dueTimeRow = due->addRow(labelledRow(QStringLiteral("Time"), m_dueTime, due->card()));
    connect(m_hasDueDate, &QCheckBox::toggled, this, [this](bool on) { m_form->setHasDueDate(on); });
    connect(m_hasDueTime, &QCheckBox::toggled, this, [this](bool on) { m_form->setHasDueTime(on); });
    // In spite of its name this signal also follows setDate(), as userTimeChanged follows
    // setTime(). sync() therefore blocks both fields while it fills them.
    connect(m_dueDate, &QDateEdit::userDateChanged, this, [this](QDate date) {
        m_form->dueDate = withDay(m_form->dueDate, date);
        emit m_form->changed();
    });
    // The field gives a bare time of day, so it is joined with the form's own now() before
    // setDueTime() gets it.
    connect(m_dueTime, &QTimeEdit::userTimeChanged, this,
            [this](QTime time) { m_form->setDueTime(todayAt(m_form->now(), time)); });

    // Reminder.
    m_reminderSection = addSection(QStringLiteral("Reminder"));
    m_reminder = identified(new FormToggle(QStringLiteral("Reminder")), QStringLiteral("taskEdit_toggle_reminder"));
    m_reminderSection->addRow(m_reminder);
    m_reminderWhen = identified(new QComboBox, QStringLiteral("taskEdit_picker_reminderWhen"));
    m_reminderWhen->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Each item carries its minutes as data. The handler reads the choice from there and sync()
    // finds the item by it, so the label can change freely.
    for (int minutes : TaskEditorForm::reminderChoices())
        m_reminderWhen->addItem(TaskEditorForm::reminderLabel(minutes), minutes);
    m_reminderWhenRow = m_reminderSection->addRow(
        labelledRow(QStringLiteral("When"), m_reminderWhen, m_reminderSection->card()));
    connect(m_reminder, &QCheckBox::toggled, this, [this](bool on) {
        m_form->reminderEnabled = on;
        emit m_form->changed();
    });
    // activated fires for a choice made by the user, not for setCurrentIndex(), so filling the box
    // does not overwrite the form.
    connect(m_reminderWhen, &QComboBox::activated, this, [this](int index) {
        m_form->reminderMinutes = m_reminderWhen->itemData(index).toInt();
        emit m_form->changed();
    });

    // Project and priority.
    FormSection* projectSection = addSection(QStringLiteral("Project"));
    m_project = identified(new QComboBox, QStringLiteral("taskEdit_picker_project"));
    m_project->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    projectSection->addRow(labelledRow(QStringLiteral("Project"), m_project, projectSection->card()));
    connect(m_project, &QComboBox::activated, this, [this](int index) {
        const QVariant id = m_project->itemData(index);
        // An item without an id holds an invalid QVariant, which stands for no project and becomes
        // nullopt instead of an empty id.
        m_form->selectedProjectId = id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt;
        emit m_form->changed();
    });

    FormSection* prioritySection = addSection(QStringLiteral("Priority"));
    m_priority = identified(new QWidget, QStringLiteral("taskEdit_picker_priority"), QStringLiteral("Priority"));
    // One choice of four: a reader hears a group of radio buttons.
    setAccessibleRole(m_priority, QAccessible::Grouping);
    auto* segments = new QHBoxLayout(m_priority);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    m_priorityGroup = new QButtonGroup(m_priority);
    m_priorityGroup->setExclusive(true);
    // The position in this list becomes the button id. After "None" the order has to follow
    // allCases<TaskPriority>() and the numeric values of the enum, since the click handler and
    // sync() convert by adding or subtracting one.
    const QStringList priorityTexts{QStringLiteral("None"), priorityName(TaskPriority::high),
                                    priorityName(TaskPriority::medium), priorityName(TaskPriority::low)};
    for (int i = 0; i < priorityTexts.size(); ++i) {
        auto* b = new SegmentButton(priorityTexts[i], m_priority);
        b->setAccessibleName(priorityTexts[i]);
        b->setCheckable(true);
        b->setAutoDefault(false);
        b->setCursor(Qt::PointingHandCursor);
        segments->addWidget(b, 1);
        m_priorityGroup->addButton(b, i);
    }
    prioritySection->addRow(m_priority);
    connect(m_priorityGroup, &QButtonGroup::idClicked, this, [this](int id) {
        // Id 0 clears the priority; the others are shifted by one, so the third named choice, id
        // 3, takes element 2 of the cases.
        m_form->selectedPriority = id == 0 ? std::nullopt
                                           : std::optional(allCases<TaskPriority>()[std::size_t(id - 1)]);
        emit m_form->changed();
    });

    // Assignees: who is assigned; a click opens the picker over the
    // members of the task's shared project.
    m_assigneeSection = addSection(QStringLiteral("Assigned To"));
    m_assignee = newFlatButton(QString(), QStringLiteral("taskEdit_button_assignee"), nullptr);
    // Its words are labels inside it: heard by the section, then the names.
    m_assignee->setAccessibleName(QStringLiteral("Assigned To"));
    m_assignee->setMinimumHeight(28);
    connect(m_assignee, &QPushButton::clicked, this, &TaskEditSheet::openAssigneePicker);
    auto* assigneeLine = new QHBoxLayout(m_assignee);
    assigneeLine->setContentsMargins(0, 0, 0, 0);
    assigneeLine->setSpacing(8);
    m_assigneeBadges = new AssigneeBadges(m_assignee);
    m_assigneeNames = new QLabel(m_assignee);
    // A name that contains markup characters is shown as typed instead of being read as rich text.
    m_assigneeNames->setTextFormat(Qt::PlainText);
    m_assigneeChevron = new QLabel(m_assignee);
    assigneeLine->addWidget(m_assigneeBadges);
    assigneeLine->addWidget(m_assigneeNames, 1);
    assigneeLine->addWidget(m_assigneeChevron);
    m_assigneeSection->addRow(m_assignee);

    FormSection* recurring = addSection(QStringLiteral("Recurring"));
    // Works on the same form and is given the section to work in; sync() refreshes it together
    // with the other controls.
    m_recurrence = new RecurrenceEditor(*m_form, *recurring);

    m_kanbanSection = addSection(QStringLiteral("Kanban Column"));
    m_kanban = identified(new QComboBox, QStringLiteral("taskEdit_picker_kanbanColumn"));
    m_kanban->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_kanbanSection->addRow(labelledRow(QStringLiteral("Column"), m_kanban, m_kanbanSection->card()));
    connect(m_kanban, &QComboBox::activated, this, [this](int index) {
        // The item shows the label from columnLabel(), but the form stores the key kept as item
        // data.
        m_form->kanbanColumn = m_kanban->itemData(index).toString();
        emit m_form->changed();
    });

    FormSection* checklist = addSection(QStringLiteral("Checklist"));
    m_checklist = new ChecklistEditor(*m_form, checklist->card());
    checklist->addRow(m_checklist);

    FormSection* closing = addSection(QString());
    m_duplicate = newFlatButton(QStringLiteral("Duplicate Task"), QStringLiteral("taskEdit_button_duplicate"), nullptr);
    m_delete = newFlatButton(QStringLiteral("Delete Task"), QStringLiteral("taskEdit_button_delete"), nullptr);
    for (QPushButton* b : {m_duplicate, m_delete}) {
        b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; }"));
        closing->addRow(b);
    }
    connect(m_duplicate, &QPushButton::clicked, this, &TaskEditSheet::duplicate);
    connect(m_delete, &QPushButton::clicked, this, &TaskEditSheet::askDelete);

    v->addStretch(1);
    // Fills the box now, so that the first sync() has items to choose from; later changes arrive
    // through projectsChanged.
    syncProjects();
    return m_content;
}

// Ignores case and returns the first section whose header matches, or null when none does, so
// callers have to check the result.
FormSection* TaskEditSheet::section(const QString& header) const
{
    for (FormSection* s : m_sections)
        if (s->headerText().compare(header, Qt::CaseInsensitive) == 0)
            return s;
    return nullptr;
}

void TaskEditSheet::showEvent(QShowEvent* event)
{
    // The form loads once; a later showing keeps what the user typed.
    // loadTask() announces the change, which fills the controls.
    if (!m_form->isLoaded())
        m_form->loadTask();
    QDialog::showEvent(event);
    // The title takes the focus with the cursor at its end, nothing selected.
    QTimer::singleShot(0, m_titleField, [field = m_titleField] {
        field->setFocus(Qt::OtherFocusReason);
        field->deselect();
        field->home(false);
    });
}

bool TaskEditSheet::event(QEvent* event)
{
    // Colours are copied into palettes, a style sheet and pixmaps, so after a theme change they
    // have to be built again.
    if (event->type() == environmentChangeEventType())
        applyColors();
    return QDialog::event(event);
}

// Leaves the box without the form's selection, so a sync() has to follow. The blocker keeps the
// changes of current item during clearing and filling from being signalled.
void TaskEditSheet::syncProjects()
{
    const QSignalBlocker block(m_project);
    m_project->clear();
    for (const ProjectChoice& choice : projectChoices(m_form->store().projects(), m_form->store().effectiveUid()))
        m_project->addItem(choice.name, choice.projectId ? QVariant(*choice.projectId) : QVariant());
}

void TaskEditSheet::syncLinks()
{
    // sync() runs on changes that have nothing to do with the title, and rebuilding would destroy
    // a row that has the keyboard focus. Rows are kept when the title is the same and having rows
    // agrees with what the form says about showing the section; toggling the reminder, for
    // example, leaves them alone.
    if (m_linksOf == m_form->title && !m_linkRows.isEmpty() == m_form->showsLinkSection())
        return;
    m_linksOf = m_form->title;
    // The list holds what addRow() returned, so that is what gets deleted. qDeleteAll() leaves
    // dangling pointers behind, and the list must be emptied before it is used again.
    qDeleteAll(m_linkRows);
    m_linkRows.clear();
    for (const TaskLinkDetector::Link& link : m_form->links()) {
        auto* row = new LinkRow(link, m_linkSection->card());
        // The address is captured by value because the loop's reference is gone by the time of a
        // click.
        connect(row, &QPushButton::clicked, this, [this, url = link.url] { m_services.desktop->openUrl(url); });
        m_linkRows.append(m_linkSection->addRow(row));
    }
    m_linkSection->setVisible(!m_linkRows.isEmpty());
    // The rows are made after the rest of the form; the keyboard still
    // meets them where they read, right after the notes.
    chainBlocksInTabOrder(m_notes, m_linkRows);
}

// Copies the whole form into the controls, whichever value changed. It can be run at any time
// after construction, since it derives each state from the form and the rights instead of from
// what the controls showed before.
void TaskEditSheet::sync()
{
    if (m_syncing)
        return;
    // Stops a nested changed signal from starting a second pass and tells the notes handler to
    // ignore the text set here. It is cleared at the very end, so an early return added in between
    // would leave the controls frozen from then on.
    m_syncing = true;
    TaskEditorForm& f = *m_form;
    // While the user types, the form already holds the same text. Setting it again would move the
    // cursor and drop the undo history, so both text fields are written only when they differ.
    if (m_titleField->text() != f.title)
        m_titleField->setText(f.title);
    if (m_notes->toPlainText() != f.notes)
        m_notes->setPlainText(f.notes);
    syncLinks();

    {
        // These handlers do not look at m_syncing, and their signals also fire for changes made in
        // code. Unblocked, each setter below would write back into the form while it is still
        // being copied out.
        const QSignalBlocker b1(m_hasDueDate), b2(m_hasDueTime), b3(m_dueDate), b4(m_dueTime);
        m_hasDueDate->setChecked(f.hasDueDate);
        m_dueDate->setDate(localDate(f.dueDate));
        m_hasDueTime->setChecked(f.hasDueTime);
        m_dueTime->setTime(QTime(f.dueHour(), f.dueMinute()));
    }
    m_dueDateRow->setVisible(f.hasDueDate);
    m_hasDueTimeRow->setVisible(f.hasDueDate);
    // A time makes sense only with a date, so this row needs both switches; the form's hasDueTime
    // may stay on while the date is off.
    m_dueTimeRow->setVisible(f.hasDueDate && f.hasDueTime);

    m_reminderSection->setVisible(f.showsReminderSection());
    {
        const QSignalBlocker b1(m_reminder), b2(m_reminderWhen);
        m_reminder->setChecked(f.reminderEnabled);
        // Minutes that match no choice give index -1: the box goes blank and the form keeps its
        // value.
        m_reminderWhen->setCurrentIndex(m_reminderWhen->findData(f.reminderMinutes));
    }
    m_reminderWhenRow->setVisible(f.reminderEnabled);

    {
        const QSignalBlocker block(m_project);
        // A project that left the store matches no choice.
        m_project->setCurrentIndex(f.selectedProjectId ? m_project->findData(*f.selectedProjectId) : 0);
    }
    // The reverse of the click handler: no priority is button 0, and an enum value of 1 is button
    // 2.
    const int priorityId = f.selectedPriority ? int(*f.selectedPriority) + 1 : 0;
    // The group is exclusive, so this unchecks the previous segment. idClicked is sent for clicks
    // and not for setChecked(), so nothing needs blocking.
    m_priorityGroup->button(priorityId)->setChecked(true);
    // Like a group of radio buttons: Tab stops at the chosen segment alone,
    // both ways, and the arrow keys choose another. Qt hands the stop to
    // whichever segment last had the focus; until one had, every segment
    // would be a stop going one way and not the other.
    for (QAbstractButton* b : m_priorityGroup->buttons())
        b->setFocusPolicy(m_priorityGroup->id(b) == priorityId ? Qt::StrongFocus : Qt::ClickFocus);

    m_assigneeSection->setVisible(f.showsAssigneeSection());
    m_assigneeBadges->setVisible(!f.assigneeIds.isEmpty());
    m_assigneeBadges->setAssigneeNames(f.assigneeNames);
    // Whether anyone is assigned is decided by the ids, but the text comes from the names. The map
    // is sorted by key, so names appear in the order of their ids and not in the order of
    // assigneeIds.
    m_assigneeNames->setText(f.assigneeIds.isEmpty()
                                 ? QStringLiteral("No one assigned")
                                 : QStringList(f.assigneeNames.values()).join(QStringLiteral(", ")));
    m_assignee->setAccessibleDescription(m_assigneeNames->text());

    m_recurrence->sync();

    m_kanbanSection->setVisible(f.showsKanbanSection());
    {
        const QSignalBlocker block(m_kanban);
        // The choices are asked for again on each pass, as they come from the form's current
        // state. A column that is not among them leaves the box blank.
        m_kanban->clear();
        for (const QString& key : f.kanbanColumnChoices())
            m_kanban->addItem(TaskEditorForm::columnLabel(key), key);
        m_kanban->setCurrentIndex(m_kanban->findData(f.kanbanColumn));
    }

    m_checklist->sync();
    // A member whose rights in the task's shared project refuse editing sees
    // the task read-only: nothing can be typed that Save would throw away.
    const TaskRights rights = this->rights();
    // A disabled parent disables its children whatever their own setting, so the section that
    // holds Delete stays enabled. Someone with the right to remove but not to edit can then still
    // delete; its two buttons are set one by one below.
    for (FormSection* s : std::as_const(m_sections))
        s->setEnabled(rights.edit || s->isAncestorOf(m_delete));
    // Duplicating adds a task and leaves this one alone, so it depends on the right to add to the
    // task's project and not on the right to edit.
    m_duplicate->setEnabled(f.isNewTask() ||
                            TaskRights::mayAdd(f.task().projectId, f.store().projects(), f.store().effectiveUid()));
    m_delete->setEnabled(rights.remove);
    m_save->setEnabled(f.isSaveEnabled() && rights.edit);
    m_readOnlyNotice->setVisible(!rights.edit);
    m_syncing = false;
}

// The dialog's own palette is set first, as the child widgets inherit from it; the tints after it
// then override the text colours of single widgets.
void TaskEditSheet::applyColors()
{
    const AppearanceColors c = AppearanceColors::of(this);
    // Colours per group: a disabled control keeps the faded form the style
    // draws it in, so a refused field or Save reads refused.
    QPalette pal = palette();
    // Writes one role for all three colour groups. Roles passed with fades get a fainter disabled
    // colour, while backgrounds look the same in each state.
    const auto put = [](QPalette& p, QPalette::ColorRole role, const QColor& color, bool fades) {
        p.setColor(QPalette::Active, role, color);
        p.setColor(QPalette::Inactive, role, color);
        p.setColor(QPalette::Disabled, role, fades ? disabledColor(color) : color);
    };
    put(pal, QPalette::Window, c.sheetBackground, false);
    put(pal, QPalette::WindowText, c.primaryText, true);
    put(pal, QPalette::Base, c.sheetBackground, false);
    put(pal, QPalette::AlternateBase, c.sheetBackground, false);
    put(pal, QPalette::Text, c.primaryText, true);
    put(pal, QPalette::ButtonText, c.primaryText, true);
    put(pal, QPalette::Button, c.sheetBackground.lighter(112), false);
    put(pal, QPalette::PlaceholderText, c.mutedText, true);
    put(pal, QPalette::Highlight, c.accent, true);
    put(pal, QPalette::HighlightedText, Qt::white, false);
    setPalette(pal);

    // Starts from the widget's current palette, so its other roles survive. Both roles are set
    // because buttons draw their text with ButtonText and labels with WindowText, and the helper
    // serves both.
    auto tint = [put](QWidget* w, const QColor& color) {
        QPalette p = w->palette();
        put(p, QPalette::ButtonText, color, true);
        put(p, QPalette::WindowText, color, true);
        w->setPalette(p);
    };
    tint(m_cancel, c.secondaryText);
    tint(m_save, c.emphasis);
    tint(m_title, c.primaryText);
    tint(m_duplicate, c.emphasis);
    tint(m_delete, QColor(0xFF, 0x3B, 0x30));
    const IconProvider& icons = IconProvider::shared();
    tint(m_assigneeNames, c.secondaryText);
    // The colour is baked into the pixmap, and the pixel ratio keeps it sharp on dense screens.
    m_assigneeChevron->setPixmap(icons.pixmap("chevron.right", c.mutedText, 12, devicePixelRatioF()));
    m_duplicate->setIcon(icons.icon("doc.on.doc", c.emphasis, 16));
    m_delete->setIcon(icons.icon("trash", QColor(0xFF, 0x3B, 0x30), 16));
    // The priority as a segmented control: the chosen segment in the accent.
    m_priority->setStyleSheet(
        QStringLiteral("QPushButton { border: 1px solid %1; background: %2; color: %3; padding: 4px 0; }"
                       "QPushButton:checked { background: %4; color: white; border-color: %4; }"
                       "QPushButton:disabled { color: %5; }"
                       "QPushButton:checked:disabled { background: %6; border-color: %6; }")
            .arg(c.cardOutline.name(QColor::HexArgb), c.cardFill.name(QColor::HexArgb),
                 c.primaryText.name(QColor::HexArgb), c.accent.name(QColor::HexArgb),
                 disabledColor(c.primaryText).name(QColor::HexArgb), disabledColor(c.accent).name(QColor::HexArgb)));
    tint(m_readOnlyNotice, c.secondaryText);
    update();
}

// Looks at the project of the form's task and not at the one chosen in the project box, so picking
// another project there does not by itself change what the user may do. A new task gets the
// default TaskRights, without a lookup in the store.
TaskRights TaskEditSheet::rights() const
{
    if (m_form->isNewTask())
        return {};
    const TaskEditorStore& store = m_form->store();
    return TaskRights::of(m_form->task().projectId, store.projects(), store.effectiveUid());
}

void TaskEditSheet::save()
{
    // The same two conditions enable the Save button, but they are asked again here, so the
    // outcome does not depend on when sync() last ran. When refused, the sheet stays open with its
    // contents.
    if (!m_form->isSaveEnabled() || !rights().edit)
        return;
    m_form->saveTask();
    accept();
}

void TaskEditSheet::duplicate()
{
    m_form->duplicateTask();
    // Duplicate, Save and Delete all end in accept(), so the dialog's result code does not tell a
    // caller which of them was used.
    accept();
}

void TaskEditSheet::openAssigneePicker()
{
    // Takes the project chosen in the form at this moment, unlike rights(). Without a project or a
    // member list there is nobody to choose from, and the click does nothing.
    const auto project = m_form->selectedProject();
    if (!project || !project->members)
        return;
    auto* picker = new AssigneePickerView(*project->members, m_form->assigneeIds, m_form->assigneeNames, this);
    connect(picker, &AssigneePickerView::selectionChanged, this,
            [this](const QStringList& ids, const QMap<QString, QString>& names) {
                // Each change in the picker goes straight into the form. Ids and names are set
                // together before the signal, because sync() reads both to write the line of
                // names.
                m_form->assigneeIds = ids;
                m_form->assigneeNames = names;
                emit m_form->changed();
            });
    SheetPresenter& sheets = SheetPresenter::orWindowModal(m_services.sheets);
    sheets.presentSheet(picker, this);
}

void TaskEditSheet::askDelete()
{
    ConfirmationRequest request;
    request.title = QStringLiteral("Delete Task");
    request.message = QStringLiteral("Are you sure you want to delete this task?");
    request.confirmText = QStringLiteral("Delete");
    request.confirmIdentifier = QStringLiteral("taskEdit_button_deleteConfirm");
    request.cancelIdentifier = QStringLiteral("taskEdit_button_deleteCancel");
    request.parent = this;
    ConfirmationPresenter& presenter = ConfirmationPresenter::orWindowModal(m_services.confirmations);
    // The answer may come after the sheet has been destroyed. The guarded pointer is null by then
    // and the callback leaves without deleting anything.
    presenter.confirm(request, [self = QPointer<TaskEditSheet>(this)] {
        if (!self)
            return;
        self->m_form->deleteTask();
        self->accept();
    });
}

} // namespace mk
