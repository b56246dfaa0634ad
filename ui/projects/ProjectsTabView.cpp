/*
 * Lays out the projects tab as one column of keyed items: friend requests, sections with the Inbox
 * and the projects, and two action buttons. refresh() fetches the content from the model, stops if
 * it equals what is shown, and otherwise walks it in display order, where m_column keeps the
 * widget known under a key or has a factory build it. Kept widgets are updated in place through
 * m_rows, m_cards, m_groupTitles and m_inbox, which are refilled on each such pass. Project and
 * group handlers hold an id and look up the record at click time, since a row can outlive the data
 * it was built from.
 */
#include "ui/projects/ProjectsTabView.h"

#include "ui/components/ColorRoles.h"
#include "ui/components/IconProvider.h"
#include "ui/components/Identifier.h"
#include "ui/components/SwipeToDelete.h"
#include "ui/projects/FriendRequestCard.h"
#include "ui/projects/KeyedColumn.h"
#include "ui/projects/ProjectCard.h"
#include "ui/projects/ProjectListPieces.h"
#include "ui/projects/ProjectRowButton.h"
#include "ui/projects/ReorderMenuButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

namespace mk {

namespace {

// The final flag is what tells the two looks apart: false for a project, true for the Inbox.
ProjectRowLook lookOf(const ProjectRowData& row)
{
    return {row.icon, row.project.name, row.count, row.project.isShared, row.project.color, row.noteCount, false};
}

// The Inbox has a fixed icon and name and no colour, hence nullopt where a project passes its own.
ProjectRowLook inboxLook(const InboxRowData& inbox)
{
    return {QStringLiteral("tray.fill"),
            QStringLiteral("Inbox"),
            inbox.count,
            inbox.isShared,
            std::nullopt,
            inbox.noteCount,
            true};
}

} // namespace

// m_column is built from m_layout, so m_layout must be declared before it in the class: members
// are initialised in declaration order, not in the order written here.
ProjectsTabView::ProjectsTabView(ProjectListModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_layout(newTabColumnLayout(this)), m_column(m_layout)
{
    setObjectName(QStringLiteral("projects_tab"));
    refresh();
}

void ProjectsTabView::refresh()
{
    // Spinners follow the requests in flight, which are not content.
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it)
        it.value()->setProcessing(m_model.processingRequestIds().contains(it.key()));
    ProjectsTabContent content = m_model.projectsTab();
    // On the first call m_shown is empty, so the column gets built whatever the content is.
    if (m_shown && content == *m_shown)
        return;

    // The old row data is set aside to find the changed rows further down. Filling the maps anew
    // means that a project or group that is gone can no longer be found by its id.
    QHash<QString, ProjectRowData> shownRows = std::move(m_shownRows);
    m_shownRows.clear();
    m_shownGroups.clear();
    for (const ProjectSection& section : content.sections) {
        m_shownGroups.insert(section.group.id, section.group);
        for (const ProjectRowData& row : section.rows)
            m_shownRows.insert(row.project.id, row);
    }
    // The widget lookups are moved out and refilled as the items are placed, so a card or row that
    // is not placed again drops out of them. A moved-from container has no guaranteed content,
    // hence the clear() calls.
    QHash<QString, RowParts> rows = std::move(m_rows);
    QHash<QString, SectionTitle*> titles = std::move(m_groupTitles);
    QHash<QString, FriendRequestCard*> cards = std::move(m_cards);
    m_rows.clear();
    m_groupTitles.clear();
    m_cards.clear();
    ProjectRowButton* inbox = std::exchange(m_inbox, nullptr);

    // Items are placed in display order between begin() and finish().
    m_column.begin();
    if (!content.friendRequests.isEmpty()) {
        m_column.addSpacing(8);
        m_column.place(QStringLiteral("requests"), [this] { return sectionHeader(QStringLiteral("Friend Requests")); });
        for (const FriendRequest& r : content.friendRequests) {
            // A kept card has to be entered in m_cards here, because the factory in
            // placeFriendRequest() makes the entry only for a card it builds. For a new id value()
            // gives null and this branch is skipped.
            if (FriendRequestCard* card = cards.value(r.id)) {
                if (card->request() != r) {
                    card->setRequest(r);
                    ++m_rowUpdates;
                }
                m_cards.insert(r.id, card);
            }
            placeFriendRequest(r);
        }
    }
    for (const ProjectSection& section : content.sections) {
        m_column.addSpacing(8);
        if (SectionTitle* title = titles.value(section.group.id)) {
            title->setTitle(section.group.name);
            m_groupTitles.insert(section.group.id, title);
        }
        placeGroupHeader(section);
        if (section.showsInbox) {
            // Put back before placing: if the Inbox row is kept, its factory does not run and
            // m_inbox would stay null; if the row is new, the factory overwrites the pointer.
            m_inbox = inbox;
            placeInbox(content.inbox);
            // m_shown still holds the previous content at this point; it is replaced only at the
            // end of the pass.
            if (!m_shown || m_shown->inbox != content.inbox) {
                m_inbox->setLook(inboxLook(content.inbox));
                ++m_rowUpdates;
            }
        }
        for (const ProjectRowData& row : section.rows) {
            const QString& id = row.project.id;
            // Must come before placeProject(), and one of the two must fill the entry, as
            // m_rows[id] below would otherwise insert an empty one and its pointers would be used.
            if (rows.contains(id))
                m_rows.insert(id, rows.value(id));
            placeProject(row);
            // A project missing from the old data counts as changed, which is how a new row gets
            // its look and menu name. If one of ten projects is renamed and nothing else changes,
            // only that row is updated and m_rowUpdates grows by one.
            const auto before = shownRows.constFind(id);
            if (before == shownRows.cend() || *before != row) {
                const RowParts& parts = m_rows[id];
                parts.button->setLook(lookOf(row));
                parts.menu->setItemName(row.project.name);
                ++m_rowUpdates;
            }
        }
    }
    m_column.addSpacing(4);
    m_column.place(QStringLiteral("newProject"), [this] {
        return actionButton(QStringLiteral("plus.circle.fill"), QStringLiteral("New Project"),
                            QStringLiteral("projects_button_newProject"), true);
    });
    m_column.place(QStringLiteral("newGroup"), [this] {
        return actionButton(QStringLiteral("plus.circle"), QStringLiteral("New Project Group"),
                            QStringLiteral("projects_button_newGroup"), false);
    });
    m_column.addSpacing(40);
    // Counts the passes for which finish() returns true, apart from the in-place updates counted
    // in m_rowUpdates.
    if (m_column.finish())
        ++m_rebuilds;
    // Comes last, because the comparisons above need the old content and the loops refer into the
    // new one.
    m_shown = std::move(content);
}

// Searches by identifier, so the Inbox button, which has the same class but another identifier, is
// left out.
QList<ProjectRowButton*> ProjectsTabView::projectRows() const
{
    return findChildren<ProjectRowButton*>(QStringLiteral("projects_button_projectRow"));
}

QList<FriendRequestCard*> ProjectsTabView::friendCards() const
{
    return findChildren<FriendRequestCard*>();
}

// An id that is no longer shown gives a default-constructed Project, so the delete handler checks
// m_shownRows before it calls this.
Project ProjectsTabView::shownProject(const QString& id) const
{
    return m_shownRows.value(id).project;
}

void ProjectsTabView::placeFriendRequest(const FriendRequest& request)
{
    const QString id = request.id;
    // The prefix keeps the kinds apart in one column: a group and a project that both had the id
    // a1 would be g:a1 and p:a1. The factory captures by reference, so it may run only during this
    // call.
    m_column.place(QStringLiteral("r:") + id, [&] {
        auto* card = new FriendRequestCard(request, this);
        // The loop at the top of refresh() ran before this card existed, so the card takes its
        // spinner state here.
        card->setProcessing(m_model.processingRequestIds().contains(id));
        // The request is read from the card at click time, so a card changed by setRequest()
        // answers the current one.
        connect(card, &FriendRequestCard::acceptClicked, this,
                [this, card] { m_model.acceptFriendRequest(card->request()); });
        connect(card, &FriendRequestCard::declineClicked, this,
                [this, card] { m_model.declineFriendRequest(card->request()); });
        m_cards.insert(id, card);
        return insetRow(card, 16, 0, 16, this);
    });
}

void ProjectsTabView::placeGroupHeader(const ProjectSection& section)
{
    const QString id = section.group.id;
    m_column.place(QStringLiteral("g:") + id, [&] {
        SectionTitle* title = nullptr;
        if (section.isEditable) {
            title = makeSectionTitleButton(section.group.name, QStringLiteral("projects_button_editGroup"), this);
            // Captures the id and not the section, which is gone by the time of a click. A click
            // for a group that is no longer shown does nothing.
            connect(title, &QAbstractButton::clicked, this, [this, id] {
                if (m_shownGroups.contains(id))
                    m_model.beginEditingGroup(m_shownGroups.value(id));
            });
        } else {
            title = makeSectionTitle(section.group.name, this);
        }
        m_groupTitles.insert(id, title);
        return insetRow(title, 20, 4, 20, this);
    });
}

void ProjectsTabView::placeInbox(const InboxRowData& inbox)
{
    m_column.place(QStringLiteral("inbox"), [&] {
        auto* card = new ProjectCard(this);
        auto* l = new QHBoxLayout(card);
        l->setContentsMargins(16, 14, 16, 14);
        m_inbox = identified(new ProjectRowButton(card), QStringLiteral("projects_button_inbox"));
        // Needed although refresh() sets the look too: if the row appears while the Inbox data is
        // unchanged, the comparison there finds no difference and skips it.
        m_inbox->setLook(inboxLook(inbox));
        l->addWidget(m_inbox);
        // The project id is taken from the content shown at click time, so a kept row opens the
        // current Inbox.
        connect(m_inbox, &QAbstractButton::clicked, this, [this] {
            emit openProject(m_shown ? m_shown->inbox.projectId : std::nullopt, QStringLiteral("Inbox"));
        });
        return insetRow(card, 16, 0, 16, this);
    });
}

void ProjectsTabView::placeProject(const ProjectRowData& row)
{
    const QString id = row.project.id;
    m_column.place(QStringLiteral("p:") + id, [&] { return insetRow(projectCard(id), 16, 0, 16, this); });
}

QWidget* ProjectsTabView::sectionHeader(const QString& title)
{
    return insetRow(makeSectionTitle(title, this), 20, 4, 20, this);
}

// Builds the row without a look or a menu name and enters its button and menu in m_rows, through
// which refresh() sets both right after placing it. The returned widget is the swipe wrapper
// around the card.
QWidget* ProjectsTabView::projectCard(const QString& id)
{
    auto* card = new ProjectCard;
    auto* l = new QHBoxLayout(card);
    l->setContentsMargins(16, 14, 16, 14);
    l->setSpacing(12);
    auto* button = identified(new ProjectRowButton(card), QStringLiteral("projects_button_projectRow"));
    l->addWidget(button, 1);
    // The row's look follows renames in place; open under the name shown.
    connect(button, &QAbstractButton::clicked, this, [this, button, id] { emit openProject(id, button->look().name); });
    // A kept row outlives edits of its project: act on the record shown now.
    ReorderMenuButton::Actions actions;
    actions.state = [this, id] { return m_model.reorderMenu(shownProject(id)); };
    actions.step = [this, id](ProjectMoveDirection d) { m_model.moveProject(shownProject(id), d); };
    actions.edge = [this, id](ProjectMoveEdge e) { m_model.moveProject(shownProject(id), e); };
    actions.toGroup = [this, id](const QString& key) { m_model.moveProject(shownProject(id), key); };
    auto* menu = new ReorderMenuButton(QStringLiteral("projects_button_reorderProject"), actions, card);
    l->addWidget(menu);
    m_rows.insert(id, {button, menu});
    auto* swipe = new SwipeToDelete(card, this);
    connect(swipe, &SwipeToDelete::deleteRequested, this, [this, id] {
        // The row may have left the shown data by the time the signal arrives; without the check a
        // default-constructed project would be passed on for deletion.
        if (m_shownRows.contains(id))
            m_model.requestDelete(shownProject(id));
    });
    return swipe;
}

QWidget* ProjectsTabView::actionButton(const QString& symbol, const QString& text, const QString& identifier,
                                       bool action)
{
    auto* button = makeActionRowButton(symbol, text, identifier, action, this);
    // The identifier selects the handler, and anything but the new-project one opens the new-group
    // flow, so a third button would need its own branch.
    if (identifier == QLatin1String("projects_button_newProject"))
        connect(button, &QAbstractButton::clicked, this, [this] { m_model.setShowingNewProject(true); });
    else
        connect(button, &QAbstractButton::clicked, this, [this] { m_model.setShowingNewGroup(true); });
    return insetRow(button, 16, 0, 16, this);
}

} // namespace mk
