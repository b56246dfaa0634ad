/*
 * Builds a scrolling settings dialog for one project and keeps its widgets in step with a
 * ProjectSettingsModel, which holds the form values and does the writing. Input travels from a
 * widget signal to a model setter, and the model's changed signal runs sync, which copies the
 * model back into the widgets. Construction has a fixed order: load fills the model, buildForm
 * creates widgets from it, then signals are connected, theme colours applied and a first sync run.
 * Deleting, leaving, stopping sharing and removing a member go through a confirmation whose
 * callback calls the model. The model closes the dialog through dismissRequested, while Cancel
 * rejects it directly.
 */
#include "ui/projects/ProjectSettingsSheet.h"

#include "ui/components/AlertPresenter.h"
#include "ui/components/ColorRoles.h"
#include "ui/components/ConfirmationPresenter.h"
#include "ui/components/FlatButton.h"
#include "ui/components/FormSection.h"
#include "ui/components/FormToggle.h"
#include "ui/components/IconProvider.h"
#include "ui/components/Identifier.h"
#include "ui/components/PlainLabel.h"
#include "ui/components/ProjectAppearance.h"
#include "ui/components/SheetBar.h"
#include "ui/components/SheetFrame.h"
#include "ui/components/SheetPresenter.h"
#include "ui/projects/NewProjectPieces.h"
#include "ui/projects/PlaceholderSheet.h"
#include "ui/projects/ProjectColumnsEditor.h"
#include "ui/projects/ProjectGroupChoices.h"
#include "ui/projects/ProjectSharingSection.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace mk {

namespace {

// The style sheet drops the frame and aligns the text left, since a QPushButton centres its label
// by default. Icon and text colour are left to the callers.
QPushButton* flatButton(const QString& text, const QString& identifier, QWidget* parent)
{
    QPushButton* b = newFlatButton(text, identifier, parent);
    b->setStyleSheet(QStringLiteral("QPushButton{border:none;padding:2px 0;text-align:left;}"));
    return b;
}

// Starts empty and uncoloured: sync supplies the text and applyColors the colour. The side margins
// reuse the form row padding so the footer lines up with the rows of the card above it.
QLabel* footerLabel(const QString& objectName, QWidget* parent)
{
    auto* l = makePlainLabel(QString(), 12, QFont::Normal, parent);
    l->setObjectName(objectName);
    l->setWordWrap(true);
    l->setContentsMargins(FormSection::kRowPaddingH, 0, FormSection::kRowPaddingH, 0);
    return l;
}

// A section with a footer below its card; both show and hide together.
QWidget* withFooter(FormSection* section, QLabel* footer, QWidget* parent)
{
    // The holder becomes the parent of both widgets, so hiding or deleting it takes the section
    // and its footer along. Callers must add the returned holder to their layout, not the section.
    auto* holder = new QWidget(parent);
    auto* v = new QVBoxLayout(holder);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    section->setParent(holder);
    footer->setParent(holder);
    v->addWidget(section);
    v->addWidget(footer);
    return holder;
}

} // namespace

ProjectSettingsSheet::ProjectSettingsSheet(Services services, QString projectId, Project initialProject,
                                           QWidget* parent)
    : QDialog(parent), m_services(std::move(services))
{
    // The model is a child of the sheet and dies with it. The confirmation callbacks below
    // therefore hold it in a QPointer. The arguments are moved from here on, so later code reads
    // m_services and the model instead.
    m_model = new ProjectSettingsModel(m_services.model, std::move(projectId), std::move(initialProject), this);
    setWindowTitle(QStringLiteral("Project Settings"));
    m_bar = new SheetBar(QStringLiteral("Project Settings"), QStringLiteral("Cancel"),
                         QStringLiteral("projectSettings_button_cancel"), QStringLiteral("Save"),
                         QStringLiteral("projectSettings_button_save"), this);
    auto* layout = frameSheet(this, QStringLiteral("projectSettings_sheet"), m_bar, kMinimumSize, kIdealSize,
                              kMaximumSize);
    // Cancel does not tell the model anything; the form values are simply dropped along with it.
    // Save goes to the model alone, and the sheet stays open until dismissRequested arrives.
    connect(m_bar->cancelButton(), &QPushButton::clicked, this, &QDialog::reject);
    connect(m_bar->primaryButton(), &QPushButton::clicked, m_model, &ProjectSettingsModel::save);

    m_scroll = newSheetScroll(this);
    // Must come before buildForm, which takes the name field's text and the custom swatch's colour
    // from the model while creating them.
    m_model->load();
    setSheetForm(m_scroll, buildForm());
    layout->addWidget(m_scroll, 1);

    // Connected after buildForm because sync dereferences nearly all the widgets made there, and a
    // changed signal arriving earlier would meet null pointers. The connection to m_sharing below
    // needs the built form for the same reason.
    connect(m_model, &ProjectSettingsModel::changed, this, &ProjectSettingsSheet::sync);
    connect(m_model, &ProjectSettingsModel::dismissRequested, this, &QDialog::accept);
    connect(m_model, &ProjectSettingsModel::shareFailed, this, &ProjectSettingsSheet::showShareError);
    connect(m_model, &ProjectSettingsModel::friendPickerRequested, this, &ProjectSettingsSheet::openFriendPicker);
    connect(m_sharing, &ProjectSharingSection::removeRequested, this, &ProjectSettingsSheet::askRemove);
    // The first pass is made by hand, since the connections above were not yet in place when load
    // ran. Without it, titles, footers, row visibility and the selected choices would stay unset
    // until the next change.
    applyColors();
    sync();
}

// Creates all sections whatever the kind of project; sync later hides those that do not apply.
// This way a change in the model needs no rebuilding, and the member pointers stay valid for the
// life of the form.
QWidget* ProjectSettingsSheet::buildForm()
{
    auto* content = new QWidget;
    auto* v = newSheetFormColumn(content);

    m_name = addSheetTextField(v, content, QStringLiteral("Name"), QStringLiteral("projectSettings_field_name"),
                               QStringLiteral("Project name"), m_model->name());
    // textEdited fires for typing but not for setText, so sync can write the field without calling
    // setName again.
    connect(m_name, &QLineEdit::textEdited, m_model, &ProjectSettingsModel::setName);

    v->addWidget(buildIconSection(content));
    v->addWidget(buildColorSection(content));

    auto* groupSection = new FormSection(QStringLiteral("Group"), content);
    auto* groupRow = new QWidget(groupSection);
    auto* gh = new QHBoxLayout(groupRow);
    gh->setContentsMargins(0, 0, 0, 0);
    QLabel* groupLabel = makePlainLabel(QStringLiteral("Group"), 14, QFont::Normal, groupRow);
    gh->addWidget(groupLabel);
    gh->addStretch(1);
    m_group = identified(new QComboBox(groupRow), QStringLiteral("projectSettings_picker_group"),
                         QStringLiteral("Group"));
    groupLabel->setBuddy(m_group);
    // activated is sent for a choice by the user and not for setCurrentIndex. With
    // currentIndexChanged, syncGroups showing an unlisted group as index -1 would feed that back
    // into the model and lose the stored group.
    connect(m_group, &QComboBox::activated, this,
            [this](int index) { m_model->setSelectedGroupId(ProjectGroupChoices::idAt(m_group, index)); });
    gh->addWidget(m_group);
    groupSection->addRow(groupRow);
    m_groupSection = groupSection;
    v->addWidget(groupSection);

    v->addWidget(buildVisibilitySection(content));
    m_sharing = new ProjectSharingSection(*m_model, content);
    v->addWidget(m_sharing);
    v->addWidget(buildViewSection(content));
    m_columns = new ProjectColumnsEditor(*m_model, content);
    v->addWidget(m_columns);
    v->addWidget(buildReorderSection(content));
    v->addWidget(buildBottomSection(content));
    // Takes up the spare height, so the sections stay packed at the top when several of them are
    // hidden.
    v->addStretch(1);
    return content;
}

QWidget* ProjectSettingsSheet::buildIconSection(QWidget* parent)
{
    auto* section = new FormSection(QStringLiteral("Icon"), parent);
    auto* body = new QWidget(section);
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 4, 0, 4);
    v->setSpacing(0);
    m_suggestions = makeIconSuggestionBlock(QStringLiteral("projectSettings_text_suggested"), body);
    v->addWidget(m_suggestions.block);

    // Created without a parent because body already has a layout; addLayout below hands it over.
    // The buttons get body as their parent explicitly for that reason.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    // A click only sets the model's icon. The mark on the chosen button is drawn by
    // syncSelections, which also covers the same symbol among the suggestions.
    m_gridButtons = addIconChoices(grid, IconChoiceButton::Look::tile, 5, QStringLiteral("projectSettings_button_icon"),
                                   body, [model = m_model](const QString& symbol) { model->setIcon(symbol); });
    v->addLayout(grid);
    section->addRow(body);
    return section;
}

QWidget* ProjectSettingsSheet::buildColorSection(QWidget* parent)
{
    auto* section = new FormSection(QStringLiteral("Color"), parent);
    auto* body = new QWidget(section);
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(0, 4, 0, 4);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    m_colors = addColorChoices(
        grid, ColorSwatchButton::Look::checkMark, QStringLiteral("projectSettings"), m_model->customColor(), body,
        [model = m_model](const std::optional<QString>& colorName) { model->setSelectedColor(colorName); });
    m_colors.none->setToolTip(QStringLiteral("No Color"));
    m_colors.custom->setToolTip(QStringLiteral("Custom Color"));
    // The starting colour is read from the model at the click, so the dialog opens with the latest
    // custom colour and not the one the form was built with. colorSelected is sent only when the
    // user confirms, so cancelling the dialog leaves the selection alone.
    connect(m_colors.custom, &QAbstractButton::clicked, this, [this] {
        connect(openCustomColorDialog(m_model->customColor(), this), &QColorDialog::colorSelected, m_model,
                &ProjectSettingsModel::setCustomColor);
    });
    section->addRow(body);
    return section;
}

QWidget* ProjectSettingsSheet::buildVisibilitySection(QWidget* parent)
{
    auto* section = new FormSection(QStringLiteral("Visibility"), parent);
    // Built without text because the title comes from the model's hideFromTodayTitle and is set in
    // sync.
    m_hideFromToday = identified(new FormToggle(QString(), section),
                                 QStringLiteral("projectSettings_toggle_hideFromToday"));
    connect(m_hideFromToday, &QCheckBox::toggled, m_model, &ProjectSettingsModel::setHideFromToday);
    section->addRow(m_hideFromToday);
    m_hideFromInbox = identified(new FormToggle(QStringLiteral("Hide from Inbox"), section),
                                 QStringLiteral("projectSettings_toggle_hideFromInbox"));
    connect(m_hideFromInbox, &QCheckBox::toggled, m_model, &ProjectSettingsModel::setHideFromInbox);
    // The widget returned by addRow is kept so that sync can show or hide the row and not just the
    // toggle inside it.
    m_hideFromInboxHolder = section->addRow(m_hideFromInbox);
    m_visibilityFooter = footerLabel(QStringLiteral("projectSettings_text_visibilityFooter"), parent);
    return withFooter(section, m_visibilityFooter, parent);
}

QWidget* ProjectSettingsSheet::buildViewSection(QWidget* parent)
{
    auto* section = new FormSection(QStringLiteral("Default View"), parent);
    auto* picker = identified(new QWidget(section), QStringLiteral("projectSettings_picker_defaultView"));
    auto* h = new QHBoxLayout(picker);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(makePlainLabel(QStringLiteral("View"), 14, QFont::Normal, picker));
    h->addStretch(1);
    // The exclusive group makes the segments act as one choice: checking one unchecks the other,
    // so sync only has to check the right button.
    m_view = new QButtonGroup(picker);
    m_view->setExclusive(true);
    const std::pair<ProjectViewMode, QString> segments[] = {{ProjectViewMode::list, QStringLiteral("List")},
                                                            {ProjectViewMode::kanban, QStringLiteral("Kanban")}};
    for (const auto& [mode, text] : segments) {
        auto* b = new QPushButton(text, picker);
        // Gives the names projectSettings_picker_defaultView_list and
        // projectSettings_picker_defaultView_kanban. Changing a segment's visible text therefore
        // changes its object name too.
        b->setObjectName(QStringLiteral("projectSettings_picker_defaultView_") + text.toLower());
        b->setCheckable(true);
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in the name
        // field could then press a segment.
        b->setAutoDefault(false);
        b->setCursor(Qt::PointingHandCursor);
        // The enum value serves as the button id. The click handler below casts it back to
        // ProjectViewMode, and sync looks the button up by it, so all three must use the same
        // mapping.
        m_view->addButton(b, int(mode));
        h->addWidget(b);
    }
    h->setSpacing(0);
    connect(m_view, &QButtonGroup::idClicked, this,
            [this](int id) { m_model->setDefaultView(static_cast<ProjectViewMode>(id)); });
    section->addRow(picker);
    return section;
}

// Unlike the form fields, a move is stored right away and Cancel does not undo it. sync disables a
// button when the project cannot move further that way.
QWidget* ProjectSettingsSheet::buildReorderSection(QWidget* parent)
{
    auto* section = new FormSection(QStringLiteral("Reorder"), parent);
    m_moveUp = flatButton(QStringLiteral("Move Up"), QStringLiteral("projectSettings_button_moveUp"), section);
    connect(m_moveUp, &QPushButton::clicked, this, [this] { m_model->moveProject(ProjectMoveDirection::up); });
    section->addRow(m_moveUp);
    m_moveDown = flatButton(QStringLiteral("Move Down"), QStringLiteral("projectSettings_button_moveDown"), section);
    connect(m_moveDown, &QPushButton::clicked, this, [this] { m_model->moveProject(ProjectMoveDirection::down); });
    section->addRow(m_moveDown);
    return section;
}

// Makes all three rows up front; sync shows those listed by bottomActions and hides the whole
// section when the list is empty.
QWidget* ProjectSettingsSheet::buildBottomSection(QWidget* parent)
{
    auto* section = new FormSection(QString(), parent);
    m_stopSharing = flatButton(QStringLiteral("Stop Sharing"), QStringLiteral("projectSettings_button_stopSharing"),
                               section);
    m_delete = flatButton(QStringLiteral("Delete Project"), QStringLiteral("projectSettings_button_deleteProject"),
                          section);
    m_leave = flatButton(QStringLiteral("Leave Project"), QStringLiteral("projectSettings_button_leaveProject"),
                         section);
    const std::pair<QPushButton*, const char16_t*> symbols[] = {
        {m_stopSharing, u"person.slash"}, {m_delete, u"trash"}, {m_leave, u"rectangle.portrait.and.arrow.right"}};
    // The red takes no theme argument, unlike the roles read in applyColors, so it is set once
    // here and not renewed on a theme change.
    for (const auto& [button, symbol] : symbols) {
        button->setIcon(IconProvider::shared().icon(QStringView(symbol), ColorRoles::systemRed(), 16));
        ColorRoles::setTextColor(button, ColorRoles::systemRed());
    }
    m_stopSharingHolder = section->addRow(m_stopSharing);
    m_deleteHolder = section->addRow(m_delete);
    m_leaveHolder = section->addRow(m_leave);
    connect(m_stopSharing, &QPushButton::clicked, this, &ProjectSettingsSheet::askStopSharing);
    connect(m_delete, &QPushButton::clicked, this, &ProjectSettingsSheet::askDelete);
    connect(m_leave, &QPushButton::clicked, this, &ProjectSettingsSheet::askLeave);
    m_bottomSection = section;
    return section;
}

// Searches the row on each call instead of keeping a list, so the result follows whatever
// syncSuggestions last put there.
QList<IconChoiceButton*> ProjectSettingsSheet::suggestedButtons() const
{
    return m_suggestions.row->findChildren<IconChoiceButton*>();
}

// Defined here and not inline because the header only forward-declares ProjectSharingSection, and
// converting its pointer to QWidget* needs the full class. The same holds for kanbanSection.
QWidget* ProjectSettingsSheet::sharingSection() const
{
    return m_sharing;
}

QWidget* ProjectSettingsSheet::kanbanSection() const
{
    return m_columns;
}

// Copies the model into the widgets and decides nothing itself. It runs after every changed
// signal, so repeating it must be harmless. The toggles do send toggled when setChecked alters
// them, but the setter then receives the value the model already holds.
void ProjectSettingsSheet::sync()
{
    // The comparison matters while typing: setText moves the cursor to the end, so writing back an
    // identical name would throw the user out of the middle of a word.
    if (m_name->text() != m_model->name())
        m_name->setText(m_model->name());
    // Suggestions come before selections, because markChosenIcon also marks the suggestion buttons
    // and has to work on the current ones.
    syncSuggestions();
    syncSelections();
    syncGroups();

    m_hideFromToday->setText(m_model->hideFromTodayTitle());
    m_hideFromToday->setChecked(m_model->hideFromToday());
    m_hideFromInbox->setChecked(m_model->hideFromInbox());
    m_hideFromInboxHolder->setVisible(m_model->showsHideFromInbox());
    m_visibilityFooter->setText(m_model->visibilityFooter());

    m_sharing->setVisible(m_model->showsSharingSection());
    m_sharing->sync();
    // button returns null for an id no segment has; the segments then keep their previous state.
    if (QAbstractButton* b = m_view->button(int(m_model->defaultView())))
        b->setChecked(true);
    m_columns->setVisible(m_model->showsKanbanColumns());
    m_columns->sync();
    m_moveUp->setEnabled(m_model->canMoveUp());
    m_moveDown->setEnabled(m_model->canMoveDown());
    // Save stays disabled while member permissions are still being written, which prevents a
    // second save from starting on top of the first. A refused write keeps the sheet open, and the
    // button returns once isSaving is false.
    m_bar->primaryButton()->setEnabled(!m_model->isSaving());

    // The list is read once and tested for each row. If it holds just leaveProject, the section is
    // visible with the Leave row alone.
    const QList<ProjectSettingsModel::BottomAction> actions = m_model->bottomActions();
    m_bottomSection->setVisible(!actions.isEmpty());
    m_stopSharingHolder->setVisible(actions.contains(ProjectSettingsModel::BottomAction::stopSharing));
    m_deleteHolder->setVisible(actions.contains(ProjectSettingsModel::BottomAction::deleteProject));
    m_leaveHolder->setVisible(actions.contains(ProjectSettingsModel::BottomAction::leaveProject));
}

void ProjectSettingsSheet::syncSuggestions()
{
    showIconSuggestions(m_suggestions, m_model->suggestedIcons(), IconChoiceButton::Look::tile,
                        QStringLiteral("projectSettings_button_suggestedIcon"),
                        [model = m_model](const QString& symbol) { model->setIcon(symbol); });
}

void ProjectSettingsSheet::syncSelections()
{
    markChosenIcon(m_gridButtons, m_suggestions, m_model->icon());
    markChosenColor(m_colors, m_model->selectedColor(), m_model->customColor());
}

void ProjectSettingsSheet::syncGroups()
{
    m_groupSection->setVisible(m_model->showsGroupSection());
    const auto choices = m_model->groupChoices();
    // The picker is refilled only when the choices differ from those last shown, so an unrelated
    // change, such as typing a name, does not rebuild its list.
    if (choices != m_shownGroups) {
        m_shownGroups = choices;
        ProjectGroupChoices::fill(m_group, choices);
    }
    // A stored group that is no longer listed selects nothing and is kept.
    const std::optional<QString>& group = m_model->selectedGroupId();
    // No group selects index 0, so groupChoices has to put the entry without an id first. For a
    // group id that is not in the list, findData gives -1, which clears the shown selection.
    // Neither case sends activated, so the model is not touched.
    m_group->setCurrentIndex(group ? m_group->findData(*group) : 0);
}

// Sets the colours that depend on the theme. It needs the finished form, and runs once from the
// constructor and again on each environment change. A new themed widget has to be added here, or
// it keeps its old colours after a switch.
void ProjectSettingsSheet::applyColors()
{
    applySheetPalette(this);
    const ColorRoles c = ColorRoles::of(this);
    const bool medium = c.mode() == AppearanceMode::medium;
    ColorRoles::setTextColor(m_suggestions.caption, medium ? ColorRoles::withOpacity(Qt::white, 0.7) : c.accent(0.7));
    ColorRoles::setTextColor(m_visibilityFooter, c.secondaryText());
    m_hideFromToday->setIcon(IconProvider::shared().icon(u"eye.slash", c.accentMark(), 16));
    m_hideFromInbox->setIcon(IconProvider::shared().icon(u"tray.slash", c.accentMark(), 16));
    m_moveUp->setIcon(IconProvider::shared().icon(u"arrow.up", c.accentMark(), 16));
    m_moveDown->setIcon(IconProvider::shared().icon(u"arrow.down", c.accentMark(), 16));
    ColorRoles::setTextColor(m_moveUp, c.primaryText());
    ColorRoles::setTextColor(m_moveDown, c.primaryText());
    // name() without a format gives #RRGGBB and drops any alpha. The sheets below that use HexArgb
    // keep it: white with alpha 128 becomes #80ffffff.
    const QString accent = c.accent().name();
    const QString segment = QStringLiteral(
                                "QPushButton{border:1px solid %1;padding:4px 16px;color:%2;background:transparent;}"
                                "QPushButton:checked{background:%1;color:white;}")
                                .arg(accent, c.primaryText().name());
    for (QAbstractButton* b : m_view->buttons())
        b->setStyleSheet(segment);
    m_group->setStyleSheet(QStringLiteral("QComboBox{color:%1;background:%2;border:1px solid %3;border-radius:6px;"
                                          "padding:3px 10px;}")
                               .arg(c.accentMark().name(QColor::HexArgb), c.cardFill().name(QColor::HexArgb),
                                    c.cardBorder().name(QColor::HexArgb)));
    m_scroll->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical{background:transparent;width:8px;margin:2px;}"
                       "QScrollBar::handle:vertical{background:%1;border-radius:2px;min-height:24px;}"
                       "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;}"
                       "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}")
            .arg(c.secondaryText().name(QColor::HexArgb)));
}

bool ProjectSettingsSheet::event(QEvent* event)
{
    // Colours are renewed first and sync follows, so the parts it refreshes are updated under the
    // new theme. The event still goes on to QDialog, which needs to see it like any other.
    if (event->type() == environmentChangeEventType()) {
        applyColors();
        sync();
    }
    return QDialog::event(event);
}

ConfirmationPresenter& ProjectSettingsSheet::confirmations() const
{
    return ConfirmationPresenter::orWindowModal(m_services.confirmations);
}

// The answer may come after the sheet is gone. The model dies with the sheet and the QPointer
// turns null, so a late Delete does nothing. The other confirmations use the same guard.
void ProjectSettingsSheet::askDelete()
{
    QPointer<ProjectSettingsModel> model(m_model);
    confirmations().ask(this, QStringLiteral("Delete Project"),
                        QStringLiteral("This project will be moved to Recently Deleted for 7 days."),
                        QStringLiteral("Delete"), [model] {
                            if (model)
                                model->deleteProject();
                        });
}

void ProjectSettingsSheet::askLeave()
{
    QPointer<ProjectSettingsModel> model(m_model);
    // The message is taken when the question is asked, so it does not follow changes made while
    // the confirmation is open.
    confirmations().ask(this, QStringLiteral("Leave Project"), m_model->leaveMessage(), QStringLiteral("Leave"),
                        [model] {
                            if (model)
                                model->leaveProject();
                        });
}

void ProjectSettingsSheet::askStopSharing()
{
    QPointer<ProjectSettingsModel> model(m_model);
    confirmations().ask(this, QStringLiteral("Stop Sharing"), m_model->stopSharingMessage(),
                        QStringLiteral("Stop Sharing"), [model] {
                            if (model)
                                model->stopSharing();
                        });
}

void ProjectSettingsSheet::askRemove(const SharedProjectMember& member)
{
    // Has to come first: removeConfirmationMessage and performRemoveMember take no argument and
    // work on the member remembered here. Declining must call cancelRemove, or that member would
    // remain pending in the model.
    m_model->askToRemove(member);
    QPointer<ProjectSettingsModel> model(m_model);
    confirmations().ask(
        this, QStringLiteral("Remove Member"), m_model->removeConfirmationMessage(), QStringLiteral("Remove"),
        [model] {
            if (model)
                model->performRemoveMember();
        },
        [model] {
            if (model)
                model->cancelRemove();
        });
}

// The prompt has a single OK button, so there is no answer to act on and the callbacks are empty.
// A presenter passed in Services takes precedence; otherwise a local one is used for this call.
void ProjectSettingsSheet::showShareError(const QString& message)
{
    PromptRequest request;
    request.title = QStringLiteral("Sharing Error");
    request.message = message;
    request.buttons = {{QStringLiteral("OK"), PromptButton::Role::none}};
    request.parent = this;
    if (m_services.alerts) {
        m_services.alerts->showPrompt(request, [](int, const QString&) {});
        return;
    }
    WidgetAlertPresenter presenter;
    presenter.showPrompt(request, [](int, const QString&) {});
}

// The callback from Services wins and gets this sheet as its window. The placeholder is shown only
// when no callback was set, and it adds no member.
void ProjectSettingsSheet::openFriendPicker(const QString& projectId, const QStringList& existingMemberIds)
{
    if (m_services.openFriendPicker) {
        m_services.openFriendPicker(projectId, existingMemberIds, this);
        return;
    }
    auto* sheet = new PlaceholderSheet(QStringLiteral("Add Member"),
                                       QStringLiteral("projectSettings_sheet_friendPicker"), this);
    SheetPresenter& presenter = SheetPresenter::orWindowModal(m_services.sheets);
    presenter.presentSheet(sheet, this);
}

} // namespace mk
