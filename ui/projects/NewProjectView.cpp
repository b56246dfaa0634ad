/*
 * Runs a two-page dialog: a form that collects a project's name, icon, colour and group, then a
 * confirmation card with friends to share with. Input goes one way: widgets write to the model,
 * and its changed signal leads to refresh, which copies the model's state back into the widgets,
 * so a click handler marks nothing itself. The friend area is rebuilt only when the store's friend
 * list changes; refresh then just updates the state of its rows. Colours come from applyColors and
 * refresh together, and both must run after the pages are built because they use the page widgets
 * without checking them.
 */
#include "ui/projects/NewProjectView.h"

#include "ui/components/AlertPresenter.h"
#include "ui/components/ColorFromName.h"
#include "ui/components/ColorRoles.h"
#include "ui/components/IconProvider.h"
#include "ui/components/Identifier.h"
#include "ui/components/PlainLabel.h"
#include "ui/components/ProjectAppearance.h"
#include "ui/projects/NewProjectPieces.h"
#include "ui/projects/ProjectCard.h"
#include "ui/projects/ProjectGroupChoices.h"
#include "ui/projects/ProjectListPieces.h"
#include "ui/projects/ProjectsStore.h"
#include "ui/sharing/SharingStore.h"
#include "ui/theme/HexColor.h"
#include "ui/theme/ThemeEnvironment.h"
#include "ui/theme/ThemePalette.h"

#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace mk {

namespace {

// Writes a colour in the form a Qt style sheet reads, with alpha as a fraction: black with alpha
// 102 of 255 gives "rgba(0,0,0,0.4)".
QString rgba(const QColor& c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

// Adds a titled group to the page and returns its layout, so the caller appends the controls below
// the title. The layout belongs to `parentLayout`, the title label to `parent`.
QVBoxLayout* section(QVBoxLayout* parentLayout, const QString& header, QWidget* parent)
{
    auto* box = new QVBoxLayout;
    box->setSpacing(8);
    box->addWidget(makeSectionTitle(header, parent));
    parentLayout->addLayout(box);
    return box;
}

// Wraps a page so that it scrolls when the sheet is too short for it. The pages are created
// without a parent; setWidget hands ownership of `content` to the scroll area.
QScrollArea* scrolling(QWidget* content, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The second selector reaches the page inside the viewport, so the sheet's own window colour
    // shows behind the form instead of a separate background.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    return scroll;
}

} // namespace

NewProjectView::NewProjectView(const NewProjectModel::Services& services, QWidget* parent, AlertPresenter* alerts)
    : QDialog(parent), m_model(new NewProjectModel(services, this)), m_alerts(alerts)
{
    setObjectName(QStringLiteral("newProject_sheet"));
    setWindowTitle(tr("New Project"));
    setMinimumSize(480, 440);
    setMaximumSize(640, 640);
    resize(540, 640);
    setAutoFillBackground(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(this);
    auto* barRow = new QGridLayout(bar);
    barRow->setContentsMargins(12, 10, 12, 6);
    m_toolbar = new QToolButton(bar);
    m_toolbar->setAutoRaise(true);
    m_toolbar->setCursor(Qt::PointingHandCursor);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // One button serves as Cancel on step 1 and Back later, so the click asks the model for the
    // step at that moment. reject may refuse to close, see below.
    connect(m_toolbar, &QToolButton::clicked, this, [this] {
        if (m_model->step() == 1)
            reject();
        else
            m_model->goBack();
    });
    m_title = makePlainLabel(QString(), 15, QFont::DemiBold, bar);
    // Button and title share one grid cell, which keeps the title centred on the whole bar
    // whatever the width of the button's text.
    barRow->addWidget(m_toolbar, 0, 0, Qt::AlignLeft);
    barRow->addWidget(m_title, 0, 0, Qt::AlignHCenter);
    column->addWidget(bar);

    m_steps = new QStackedWidget(this);
    // The order fixes the page indexes refresh relies on: step 1 is index 0, any other step index
    // 1.
    m_steps->addWidget(scrolling(buildStep1(), m_steps));
    m_steps->addWidget(scrolling(buildStep2(), m_steps));
    column->addWidget(m_steps, 1);

    connect(m_model, &NewProjectModel::changed, this, &NewProjectView::refresh);
    connect(&m_model->store(), &ProjectsStore::friendsChanged, this, &NewProjectView::refreshFriends);
    // Refilling the box loses the user's choice in it, so refresh follows to select the model's
    // group again. Signals are held back meanwhile so that the half-filled box reports nothing.
    connect(&m_model->store(), &ProjectsStore::projectGroupsChanged, this, [this] {
        m_group->blockSignals(true);
        ProjectGroupChoices::fill(m_group, m_model->groupChoices());
        m_group->blockSignals(false);
        refresh();
    });
    // A model can come without a sharing store; then no sharing errors are watched.
    if (SharingStore* sharing = m_model->sharing())
        connect(sharing, &SharingStore::shareErrorChanged, this, &NewProjectView::showShareError);
    // refreshFriends calls refresh itself only when there are friends, so the last call here is
    // needed for an empty list. It also comes after applyColors.
    refreshFriends();
    applyColors();
    refresh();
}

QWidget* NewProjectView::buildStep1()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 20, 16, 40);
    column->setSpacing(24);

    QVBoxLayout* name = section(column, tr("Name"), page);
    m_name = identified(new QLineEdit(page), QStringLiteral("newProject_field_name"), tr("Name"));
    m_name->setPlaceholderText(tr("Project name"));
    // textEdited fires for typing only, not for setText, so refresh can write the name back
    // without the model hearing it as a new edit.
    connect(m_name, &QLineEdit::textEdited, m_model, &NewProjectModel::setProjectName);
    name->addWidget(m_name);

    QVBoxLayout* icon = section(column, tr("Icon"), page);
    m_suggestions = makeIconSuggestionBlock(QStringLiteral("newProject_label_suggested"), page);
    m_suggestions.caption->setContentsMargins(2, 0, 0, 0);
    icon->addWidget(m_suggestions.block);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    // The callback only tells the model. The mark on the button, and on a suggestion with the same
    // symbol, is set later by refreshSelections.
    m_gridButtons = addIconChoices(grid, IconChoiceButton::Look::circle, 7, QStringLiteral("newProject_button_icon"),
                                   page, [model = m_model](const QString& symbol) { model->setSelectedIcon(symbol); });
    icon->addLayout(grid);

    QVBoxLayout* color = section(column, tr("Color"), page);
    auto* colors = new QGridLayout;
    colors->setHorizontalSpacing(10);
    colors->setVerticalSpacing(10);
    m_colors = addColorChoices(
        colors, ColorSwatchButton::Look::ring, QStringLiteral("newProject"), m_model->customColor(), page,
        [model = m_model](const std::optional<QString>& colorName) { model->setSelectedColor(colorName); });
    // Each click opens a fresh picker at the model's current custom colour. colorSelected is
    // emitted only when the user accepts, so cancelling leaves the colour as it was.
    connect(m_colors.custom, &QAbstractButton::clicked, this, [this] {
        connect(openCustomColorDialog(m_model->customColor(), this), &QColorDialog::colorSelected, m_model,
                &NewProjectModel::setCustomColor);
    });
    color->addLayout(colors);

    // A widget of its own, unlike the sections above, which are bare layouts: refresh can then
    // hide title and box together with one call.
    m_groupSection = new QWidget(page);
    auto* groupColumn = new QVBoxLayout(m_groupSection);
    groupColumn->setContentsMargins(0, 0, 0, 0);
    groupColumn->setSpacing(8);
    groupColumn->addWidget(makeSectionTitle(tr("Group"), m_groupSection));
    m_group = new QComboBox(m_groupSection);
    m_group->setObjectName(QStringLiteral("newProject_picker_group"));
    m_group->setAccessibleName(tr("Group"));
    ProjectGroupChoices::fill(m_group, m_model->groupChoices());
    // activated reports choices made by the user only, so the setCurrentIndex in refreshSelections
    // does not write a group back to the model.
    connect(m_group, &QComboBox::activated, this,
            [this](int index) { m_model->setSelectedGroupId(ProjectGroupChoices::idAt(m_group, index)); });
    groupColumn->addWidget(m_group);
    column->addWidget(m_groupSection);

    m_create = identified(new QPushButton(tr("Create Project"), page),
                          QStringLiteral("newProject_button_createProject"));
    m_create->setCursor(Qt::PointingHandCursor);
    // The click changes no page here; the sheet moves on when refresh finds the model at another
    // step.
    connect(m_create, &QPushButton::clicked, m_model, &NewProjectModel::createProject);
    column->addSpacing(8);
    column->addWidget(m_create);
    column->addStretch();
    return page;
}

// Builds the confirmation page with empty placeholders: refresh fills in the card's icon and name,
// and refreshFriends fills the friend area.
QWidget* NewProjectView::buildStep2()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 20, 16, 40);
    column->setSpacing(24);

    auto* card = new ProjectCard(page);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    m_cardIcon = new QLabel(card);
    m_cardIcon->setFixedSize(48, 48);
    row->addWidget(m_cardIcon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_cardName = makePlainLabel(QString(), 18, QFont::DemiBold, card);
    m_cardName->setObjectName(QStringLiteral("newProject_label_projectName"));
    texts->addWidget(m_cardName);
    auto* created = makePlainLabel(tr("Project created"), 14, QFont::Normal, card);
    // No member keeps this label; refresh finds it by this name to colour it, so the two strings
    // must stay the same.
    created->setObjectName(QStringLiteral("newProject_label_created"));
    texts->addWidget(created);
    row->addLayout(texts, 1);
    column->addWidget(card);

    m_friendArea = new QWidget(page);
    auto* area = new QVBoxLayout(m_friendArea);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(8);
    // refreshFriends empties this layout completely each time, so anything that must last belongs
    // outside the friend area.
    m_friendList = area;
    column->addWidget(m_friendArea);

    auto* done = identified(new QPushButton(tr("Done"), page), QStringLiteral("newProject_button_done"));
    done->setCursor(Qt::PointingHandCursor);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    column->addSpacing(8);
    column->addWidget(done);
    column->addStretch();
    return page;
}

// Looks the buttons up on each call instead of keeping a list, because showIconSuggestions
// replaces them when the suggestions change.
QList<IconChoiceButton*> NewProjectView::suggestedButtons() const
{
    return m_suggestions.row->findChildren<IconChoiceButton*>();
}

// Cancel, the Escape key and closing the window all end up here. Returning early leaves the dialog
// visible, and QDialog then ignores the close.
void NewProjectView::reject()
{
    // No closing while a create runs.
    if (m_model->isCreating())
        return;
    QDialog::reject();
}

// On a change of theme environment, applyColors sets the fixed styles and refresh redoes those
// that depend on the model, such as the create button and the icon disc. The event still goes on
// to QDialog.
bool NewProjectView::event(QEvent* e)
{
    if (e->type() == environmentChangeEventType()) {
        applyColors();
        refresh();
    }
    return QDialog::event(e);
}

void NewProjectView::refreshSuggestions()
{
    showIconSuggestions(m_suggestions, m_model->suggestedIcons(), IconChoiceButton::Look::circle,
                        QStringLiteral("newProject_button_suggestedIcon"),
                        [model = m_model](const QString& symbol) { model->setSelectedIcon(symbol); });
}

void NewProjectView::refreshSelections()
{
    markChosenIcon(m_gridButtons, m_suggestions, m_model->selectedIcon());
    markChosenColor(m_colors, m_model->selectedColor(), m_model->customColor());
    const auto& group = m_model->selectedGroupId();
    // findData gives -1 for a group that is not in the box, and the max below turns that into 0,
    // so an unknown group shows the first entry, just like no group.
    const int index = group ? m_group->findData(*group) : 0;
    m_group->setCurrentIndex(std::max(0, index));
}

// Rebuilds the friend area from the store: either a card saying there are no friends, or a title,
// one row per friend and a footer. Needs the layout made by buildStep2.
void NewProjectView::refreshFriends()
{
    // Taking an item out of a layout does not delete its widget, so both are deleted here.
    // Deleting the card also deletes the rows and dividers inside it.
    while (QLayoutItem* item = m_friendList->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // These lists and pointers refer to the widgets just deleted and must be reset before
    // applyFriendColors or refresh uses them.
    m_friendRows.clear();
    m_dividers.clear();
    m_footer = m_emptySymbol = m_emptyTitle = m_emptyHint = nullptr;
    const QList<Friend>& friends = m_model->store().friends();
    if (friends.isEmpty()) {
        auto* empty = new ProjectCard(m_friendArea);
        empty->setObjectName(QStringLiteral("newProject_emptyFriends"));
        auto* row = new QHBoxLayout(empty);
        row->setContentsMargins(16, 16, 16, 16);
        row->setSpacing(12);
        m_emptySymbol = new QLabel(empty);
        row->addWidget(m_emptySymbol);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        m_emptyTitle = makePlainLabel(tr("No friends yet"), 16, QFont::Medium, empty);
        m_emptyHint = makePlainLabel(tr("Add friends from the Friends section in the sidebar to share projects."), 13,
                                     QFont::Normal, empty);
        m_emptyHint->setWordWrap(true);
        texts->addWidget(m_emptyTitle);
        texts->addWidget(m_emptyHint);
        row->addLayout(texts, 1);
        m_friendList->addWidget(empty);
        applyFriendColors();
        return;
    }
    m_friendList->addWidget(makeSectionTitle(tr("Share with Friends"), m_friendArea));
    auto* list = new ProjectCard(m_friendArea);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (qsizetype i = 0; i < friends.size(); ++i) {
        // A copy, because the click handler below keeps it and must not depend on the store's
        // list, which may have changed by the time of the click.
        const Friend f = friends[i];
        auto* b = identified(new FriendRowButton(f.displayName, f.email, list),
                             QStringLiteral("newProject_button_addFriend"));
        connect(b, &QAbstractButton::clicked, this, [this, f] { m_model->addFriendToProject(f); });
        // Rows are appended in the store's order; refresh pairs row i with friend i.
        m_friendRows.append(b);
        rows->addWidget(b);
        // Dividers go between rows only: three friends get two, a single friend none.
        if (i + 1 < friends.size()) {
            auto* divider = new QFrame(list);
            divider->setFixedHeight(1);
            m_dividers.append(divider);
            rows->addWidget(divider);
        }
    }
    m_friendList->addWidget(list);
    m_footer = makePlainLabel(QString(), 12, QFont::Normal, m_friendArea);
    m_footer->setObjectName(QStringLiteral("newProject_label_footer"));
    m_footer->setContentsMargins(4, 0, 0, 0);
    m_friendList->addWidget(m_footer);
    applyFriendColors();
    // New rows know nothing of friends already added or in progress, and the footer is still
    // empty; refresh sets both.
    refresh();
}

// Kept apart from building the friend area: a change of mode recolours the
// pieces in place, since the change reaches the sheet while it walks the
// widgets below it, which must not be deleted then.
void NewProjectView::applyFriendColors()
{
    const ColorRoles roles = ColorRoles::of(this);
    // The empty card's pieces and the footer never exist together, so the null checks pick
    // whichever form refreshFriends built last.
    if (m_emptySymbol)
        m_emptySymbol->setPixmap(
            IconProvider::shared().pixmap(u"person.2.slash", roles.secondaryText(), 22, devicePixelRatioF()));
    if (m_emptyTitle)
        ColorRoles::setTextColor(m_emptyTitle, roles.quietText());
    if (m_emptyHint)
        ColorRoles::setTextColor(m_emptyHint, roles.secondaryText());
    for (QFrame* divider : m_dividers)
        divider->setStyleSheet(QStringLiteral("background:%1;margin-left:62px;").arg(rgba(roles.cardBorder())));
    if (m_footer)
        ColorRoles::setTextColor(m_footer, roles.secondaryText());
}

// Copies the model's whole state into the widgets. It may run at any time and as often as needed,
// since it sets values outright and does not build on what was shown before.
void NewProjectView::refresh()
{
    const ColorRoles roles = ColorRoles::of(this);
    const bool first = m_model->step() == 1;
    m_title->setText(m_model->title());
    ColorRoles::setTextColor(m_title, roles.primaryText());
    if (first) {
        identified(m_toolbar, QStringLiteral("newProject_button_cancel"));
        m_toolbar->setText(tr("Cancel"));
        m_toolbar->setIcon(QIcon());
        ColorRoles::setTextColor(m_toolbar, roles.quietText());
    } else {
        identified(m_toolbar, QStringLiteral("newProject_button_back"));
        m_toolbar->setText(tr("Back"));
        m_toolbar->setIcon(IconProvider::shared().icon(u"chevron.left", roles.accentMark(), 14));
        ColorRoles::setTextColor(m_toolbar, roles.accentMark());
    }
    m_steps->setCurrentIndex(first ? 0 : 1);
    // Setting the same text again would move the cursor to the end while the user types in the
    // middle of the name.
    if (m_name->text() != m_model->projectName())
        m_name->setText(m_model->projectName());
    m_create->setEnabled(m_model->canCreate());
    // The style sheet fixes the button's colours and has no rule for the disabled state, so the
    // paler look has to be written in here: 0.4 instead of 1.0 when creating is not possible.
    m_create->setStyleSheet(
        QStringLiteral(
            "QPushButton{background:%1;color:white;border:none;border-radius:14px;padding:16px;font-size:17px;"
            "font-weight:600;}")
            .arg(rgba(roles.accent(m_model->canCreate() ? 1.0 : 0.4))));
    m_groupSection->setVisible(m_model->showsGroupSection());
    // Suggestions go first: this may create new buttons, and refreshSelections then marks the
    // chosen one among them.
    refreshSuggestions();
    refreshSelections();

    m_cardName->setText(m_model->shownProjectName());
    ColorRoles::setTextColor(m_cardName, roles.primaryText());
    if (auto* created = findChild<QLabel*>(QStringLiteral("newProject_label_created")))
        ColorRoles::setTextColor(created, roles.secondaryText());
    // Sized in device pixels but drawn in 48-point coordinates: at a ratio of 2 the pixmap is 96
    // pixels wide and stays sharp.
    QPixmap disc(48 * devicePixelRatioF(), 48 * devicePixelRatioF());
    disc.setDevicePixelRatio(devicePixelRatioF());
    disc.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is handed to the label.
        QPainter p(&disc);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The card confirms the project as it was made, so its disc wears
        // the colour picked for it; a project without one wears the accent.
        const auto& picked = m_model->selectedColor();
        // Two cases fall back to the accent: no colour chosen, and a name colorFromName does not
        // know.
        const QColor fill = (picked ? colorFromName(*picked) : std::nullopt).value_or(roles.accent());
        p.setBrush(fill);
        p.drawEllipse(QRectF(0, 0, 48, 48));
        // The symbol's colour is derived from the fill, so it also suits a light project colour.
        const QColor onFill = colorFromHex(preferredForegroundHex(colorToHex(fill)));
        // Centres the symbol in the disc: 11 + 26 + 11 = 48.
        IconProvider::shared().paint(p, QRectF(11, 11, 26, 26), m_model->selectedIcon(), onFill);
    }
    m_cardIcon->setPixmap(disc);
    for (int i = 0; i < m_friendRows.size(); ++i) {
        // value(i) returns a default Friend when the index is past the end, and the const
        // reference keeps that temporary alive for the loop body.
        const Friend& f = m_model->store().friends().value(i);
        FriendRowButton* row = m_friendRows[i];
        row->setState(m_model->isAdded(f), m_model->isInProgress(f));
        // The second test keeps a row enabled while its add is running, even if canAdd is false by
        // then.
        row->setEnabled(m_model->canAdd(f) || m_model->isInProgress(f));
    }
    // Null while there are no friends. Otherwise it shows only once at least one friend is
    // selected.
    if (m_footer) {
        m_footer->setVisible(!m_model->selectedFriendIds().isEmpty());
        m_footer->setText(m_model->footerText());
    }
}

// Sets the colours that depend on the theme alone. The create button is left to refresh, because
// its colour also depends on whether the project can be created.
void NewProjectView::applyColors()
{
    applyFriendColors();
    const ColorRoles roles = ColorRoles::of(this);
    QPalette pal = palette();
    // The constructor turned on background filling, so this palette colour is what the sheet is
    // painted with.
    pal.setColor(QPalette::Window, roles.flatBackground());
    setPalette(pal);
    m_name->setStyleSheet(QStringLiteral("QLineEdit{background:%1;border:1px solid %2;border-radius:12px;padding:14px;"
                                         "font-size:18px;font-weight:500;color:%3;}")
                              .arg(rgba(roles.cardFill()), rgba(roles.cardBorder()), rgba(roles.primaryText())));
    m_group->setStyleSheet(QStringLiteral("QComboBox{background:%1;border:1px solid %2;border-radius:12px;padding:12px;"
                                          "color:%3;}")
                               .arg(rgba(roles.cardFill()), rgba(roles.cardBorder()), rgba(roles.accentMark())));
    m_toolbar->setStyleSheet(
        QStringLiteral("QToolButton{border:none;background:transparent;padding:4px;font-size:14px;}"));
    // Found by the name buildStep1 gave to makeIconSuggestionBlock; if the names differ, the
    // caption silently keeps its old colour.
    if (auto* label = findChild<QLabel*>(QStringLiteral("newProject_label_suggested")))
        ColorRoles::setTextColor(label, ColorRoles::withOpacity(roles.accentMark(), 0.7));
    for (QPushButton* b : findChildren<QPushButton*>(QStringLiteral("newProject_button_done")))
        b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:14px;"
                                        "padding:16px;font-size:17px;font-weight:600;}")
                             .arg(rgba(roles.accent())));
}

// Shows the store's sharing error as a prompt, one at a time: m_errorShown holds off further calls
// until the prompt is answered.
void NewProjectView::showShareError()
{
    SharingStore* sharing = m_model->sharing();
    if (!sharing || !sharing->shareError() || m_errorShown)
        return;
    m_errorShown = true;
    // Used when the constructor got no presenter. Static, so that it outlives this call while the
    // prompt may still be open.
    static WidgetAlertPresenter fallback;
    AlertPresenter& alerts = m_alerts ? *m_alerts : fallback;
    // The answer may come after the store is gone; the guarded pointer is then null and there is
    // nothing to clear.
    QPointer<SharingStore> service(sharing);
    alerts.showPrompt({tr("Sharing Error"),
                       *sharing->shareError(),
                       std::nullopt,
                       QString(),
                       {{tr("OK"), PromptButton::Role::none}},
                       this},
                      [this, service](int, const QString&) {
                          // Clearing the error may signal a change and call this method again; it
                          // then finds no error and returns.
                          m_errorShown = false;
                          if (service)
                              service->setShareError(std::nullopt);
                      });
}

} // namespace mk
