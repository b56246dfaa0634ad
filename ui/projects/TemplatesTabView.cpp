/*
 * Shows the model's template lists as one column and keeps its widgets alive between refreshes.
 * refresh() takes the model's content, stops if it equals what is shown, and otherwise places
 * titles, rows and the two creation buttons under string keys in a KeyedColumn, which builds a
 * widget for a new key and reuses the one it has. The maps of rows and titles run beside the
 * column and are pruned when its arrangement changes. Click handlers hold a key, not a record, and
 * look the record up when they run. No signal of the model is connected here, so the owner calls
 * refresh() after a change.
 */
#include "ui/projects/TemplatesTabView.h"

#include "ui/components/Identifier.h"
#include "ui/components/SwipeToDelete.h"
#include "ui/projects/KeyedColumn.h"
#include "ui/projects/ProjectCard.h"
#include "ui/projects/ProjectListPieces.h"
#include "ui/projects/ReorderMenuButton.h"
#include "ui/projects/TemplateRowButton.h"

#include <QHBoxLayout>
#include <QSet>
#include <QVBoxLayout>

namespace mk {

namespace {

// Decides a row's look, its extras and what its click does. The methods take it as an int because
// the enum is local to this source file while they are declared in the header.
enum RowKind { sharedWithMe, own, starter };

} // namespace

// The column works on the layout, so m_layout has to stay declared before m_column in the class:
// members are initialised in declaration order.
TemplatesTabView::TemplatesTabView(TemplatesTabModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_layout(newTabColumnLayout(this)), m_column(m_layout)
{
    setObjectName(QStringLiteral("templates_tab"));
    refresh();
}

// Searches the whole object tree by object name. The result follows the order of the tree, which
// need not be the order on screen.
QList<TemplateRowButton*> TemplatesTabView::rows(const QString& identifier) const
{
    return findChildren<TemplateRowButton*>(identifier);
}

// An unknown key yields a default-constructed template, not a failure.
TaskTemplate TemplatesTabView::shown(const QString& key) const
{
    return m_rows.value(key).shown;
}

void TemplatesTabView::refresh()
{
    TemplatesTabContent content = m_model.content();
    // m_shown is empty before the first run, so the first refresh gets past this even when the
    // model has no templates.
    if (m_shown && content == *m_shown)
        return;
    // Filled anew before the titles are placed: the edit handler of a kept title finds its group
    // here by id and so opens the group as it is now, for example after a rename.
    m_shownGroups.clear();
    for (const TemplateSection& section : content.sections)
        m_shownGroups.insert(section.group.id, section.group);

    m_column.begin();
    if (!content.sharedWithMe.isEmpty()) {
        m_column.addSpacing(8);
        placeTitle(QStringLiteral("title:shared"), QStringLiteral("Shared With Me"), QString(), {});
        // The prefix keeps keys apart between sections: a template with id 42 would be "s:42"
        // here, "t:42" in a group and "b:42" among the starters, each with a row of its own.
        for (const TaskTemplate& t : content.sharedWithMe)
            placeRow(QStringLiteral("s:") + t.id, t, sharedWithMe, content);
    }
    for (const TemplateSection& section : content.sections) {
        m_column.addSpacing(8);
        const QString id = section.group.id;
        std::function<void()> edit;
        if (section.isEditable)
            edit = [this, id] {
                // A click that arrives after the group has left the content does nothing.
                if (m_shownGroups.contains(id))
                    m_model.beginEditingTemplateGroup(m_shownGroups.value(id));
            };
        placeTitle(QStringLiteral("g:") + id, section.group.name,
                   section.isEditable ? QStringLiteral("projects_button_editTemplateGroup") : QString(), edit);
        for (const TaskTemplate& t : section.templates)
            placeRow(QStringLiteral("t:") + t.id, t, own, content);
    }
    if (!content.starters.isEmpty()) {
        m_column.addSpacing(8);
        placeTitle(QStringLiteral("title:starters"), content.starterGroupName,
                   QStringLiteral("projects_button_editStarterTemplateGroup"),
                   [this] { m_model.beginEditingStarterGroup(); });
        for (const TaskTemplate& t : content.starters)
            placeRow(QStringLiteral("b:") + t.id, t, starter, content);
    }
    // The key is constant, so the button is built once and its click connected once, however often
    // the tab refreshes.
    m_column.place(QStringLiteral("create"), [this] {
        auto* create = makeActionRowButton(QStringLiteral("plus.circle.fill"), QStringLiteral("Create Template"),
                                           QStringLiteral("projects_button_createTemplate"), true, this);
        connect(create, &QAbstractButton::clicked, this, [this] { m_model.setShowingNewTemplate(true); });
        return insetRow(create, 16, 8, 16, this);
    });
    m_column.place(QStringLiteral("newGroup"), [this] {
        auto* group = makeActionRowButton(QStringLiteral("plus.circle"), QStringLiteral("New Template Group"),
                                          QStringLiteral("projects_button_newTemplateGroup"), false, this);
        connect(group, &QAbstractButton::clicked, this, [this] { m_model.setShowingNewTemplateGroup(true); });
        return insetRow(group, 16, 0, 16, this);
    });
    m_column.addSpacing(40);
    // Pruning has to follow finish(), when the column no longer knows the deleted keys. A leftover
    // entry would hold pointers to deleted widgets, and if its key came back with the same look,
    // placeRow would skip filling the new button.
    if (m_column.finish()) {
        ++m_rebuilds;
        // Forget the parts of rows and titles the column deleted.
        m_rows.removeIf([this](const QHash<QString, Row>::iterator it) { return !m_column.widget(it.key()); });
        m_titles.removeIf(
            [this](const QHash<QString, SectionTitle*>::iterator it) { return !m_column.widget(it.key()); });
    }
    // Moved last, since the rows above still read from it.
    m_shown = std::move(content);
}

void TemplatesTabView::placeTitle(const QString& key, const QString& text, const QString& identifier,
                                  std::function<void()> onClick)
{
    bool built = false;
    // The builder captures by reference, which holds only because it runs inside this call. A
    // click handler is attached when the title is built, not on later refreshes.
    m_column.place(
        key,
        [&] {
            SectionTitle* title = identifier.isEmpty() ? makeSectionTitle(text, this)
                                                       : makeSectionTitleButton(text, identifier, this);
            if (onClick)
                connect(title, &QAbstractButton::clicked, this, onClick);
            m_titles.insert(key, title);
            return insetRow(title, 20, 4, 20, this);
        },
        &built);
    // A new title already has its text; a kept one may carry an old name.
    if (SectionTitle* title = m_titles.value(key); !built && title)
        title->setTitle(text);
}

// A starter with three items reads "3 items" and gets the add badge. The other kinds take subtitle
// and badge from the sharing map, where a missing id gives the defaults. Own templates show no
// chevron.
TemplateRowLook TemplatesTabView::lookOf(const TaskTemplate& t, int kind, const TemplatesTabContent& content) const
{
    TemplateRowLook look;
    look.icon = t.icon;
    look.name = t.name;
    if (kind == starter) {
        look.subtitle = QString::number(t.items.size()) + QStringLiteral(" items");
        look.showsAddBadge = true;
        look.showsChevron = true;
    } else {
        const TemplateRowSharing sharing = content.sharing.value(t.id);
        look.subtitle = sharing.subtitle;
        look.badge = sharing.badge;
        look.showsChevron = kind == sharedWithMe;
    }
    return look;
}

void TemplatesTabView::placeRow(const QString& key, const TaskTemplate& t, int kind, const TemplatesTabContent& content)
{
    // Placed first, because building the row fills in the button of the m_rows entry used below.
    m_column.place(key, [&] { return templateRow(key, kind); });
    Row& row = m_rows[key];
    // Stored even when the look is unchanged, so that the handlers act on the newest record after
    // an edit the row doesn't display.
    row.shown = t;
    TemplateRowLook look = lookOf(t, kind, content);
    if (row.look == look)
        return;
    row.button->setLook(look);
    // Compares the old name with the new one, so it must run before row.look is replaced.
    if (row.menu && row.look.name != look.name)
        row.menu->setItemName(look.name);
    row.look = std::move(look);
    ++m_rowUpdates;
}

// Builds the frame only; placeRow fills in icon and texts afterwards. Own rows get a reorder menu
// and a swipe, starters a swipe alone, shared ones neither.
QWidget* TemplatesTabView::templateRow(const QString& key, int kind)
{
    auto* card = new ProjectCard;
    auto* l = new QHBoxLayout(card);
    l->setContentsMargins(16, 14, 16, 14);
    l->setSpacing(12);
    auto* button = identified(new TemplateRowButton(card), kind == starter
                                                               ? QStringLiteral("projects_button_builtInTemplate")
                                                               : QStringLiteral("projects_button_templateRow"));
    l->addWidget(button, 1);
    // This reference stays valid to the end because nothing below inserts into m_rows.
    Row& row = m_rows[key];
    row.button = button;
    // A kept row outlives edits of its template: act on the record shown now.
    if (kind == starter)
        connect(button, &QAbstractButton::clicked, this, [this, key] { m_model.copyStarterTemplate(shown(key)); });
    else
        connect(button, &QAbstractButton::clicked, this, [this, key] { m_model.setSelectedTemplate(shown(key)); });
    QWidget* outer = card;
    if (kind != sharedWithMe) {
        if (kind == own) {
            ReorderMenuButton::Actions actions;
            // Asked for through the key when the menu needs it, so the possible moves fit the
            // template's current place, not the one it had when the row was built.
            actions.state = [this, key] {
                const TaskTemplate t = shown(key);
                return ReorderMenuState{m_model.canMoveUp(t), m_model.canMoveDown(t), m_model.otherGroups(t)};
            };
            // The three actions reach different overloads of moveTemplate, chosen by argument
            // type: a direction, an edge or a group.
            actions.step = [this, key](ProjectMoveDirection d) { m_model.moveTemplate(shown(key), d); };
            actions.edge = [this, key](ProjectMoveEdge e) { m_model.moveTemplate(shown(key), e); };
            actions.toGroup = [this, key](const QString& group) { m_model.moveTemplate(shown(key), group); };
            row.menu = new ReorderMenuButton(QStringLiteral("projects_button_reorderTemplate"), actions, card);
            l->addWidget(row.menu);
        }
        auto* swipe = new SwipeToDelete(card, this);
        if (kind == own)
            connect(swipe, &SwipeToDelete::deleteRequested, this, [this, key] { m_model.requestDelete(shown(key)); });
        else
            connect(swipe, &SwipeToDelete::deleteRequested, this,
                    [this, key] { m_model.requestHideStarter(shown(key)); });
        outer = swipe;
    }
    return insetRow(outer, 16, 0, 16, this);
}

} // namespace mk
