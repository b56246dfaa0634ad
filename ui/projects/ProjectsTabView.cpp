#include "ui/projects/ProjectsTabView.h"

#include "ui/components/ColorRoles.h"
#include "ui/components/IconProvider.h"
#include "ui/components/Identifier.h"
#include "ui/components/SwipeToDelete.h"
#include "ui/projects/FriendRequestCard.h"
#include "ui/projects/ProjectCard.h"
#include "ui/projects/ProjectListPieces.h"
#include "ui/projects/ProjectRowButton.h"
#include "ui/projects/ReorderMenuButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace mk {

namespace {

ProjectRowLook lookOf(const ProjectRowData& row)
{
    return {row.icon, row.project.name, row.count, row.project.isShared, row.project.color, row.noteCount, false};
}

ProjectRowLook inboxLook(const InboxRowData& inbox)
{
    return {QStringLiteral("tray.fill"), QStringLiteral("Inbox"), inbox.count, inbox.isShared, std::nullopt,
            inbox.noteCount, true};
}

QWidget* inset(QWidget* child, int left, int top, int right, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(left, top, right, 0);
    l->setSpacing(0);
    child->setParent(box);
    l->addWidget(child);
    return box;
}

} // namespace

ProjectsTabView::ProjectsTabView(ProjectListModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("projects_tab"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    refresh();
}

QString ProjectsTabView::shape(const ProjectsTabContent& content)
{
    QString key;
    for (const FriendRequest& r : content.friendRequests)
        key += QStringLiteral("r:") + r.id + QLatin1Char('|');
    for (const ProjectSection& s : content.sections) {
        key += QStringLiteral("g:") + s.group.id + QLatin1Char(':') + s.group.name + QLatin1Char('|');
        for (const ProjectRowData& row : s.rows)
            key += row.project.id + (row.offersLeave ? QStringLiteral("*") : QString()) + QLatin1Char('|');
    }
    return key;
}

void ProjectsTabView::refresh()
{
    const ProjectsTabContent content = m_model.projectsTab();
    const QString next = shape(content);
    if (m_body && next == m_shape) {
        // Same rows in the same places: only looks and spinners change.
        if (m_inbox)
            m_inbox->setLook(inboxLook(content.inbox));
        for (const ProjectSection& s : content.sections)
            for (const ProjectRowData& row : s.rows)
                if (ProjectRowButton* b = m_rows.value(row.project.id))
                    b->setLook(lookOf(row));
        for (const FriendRequest& r : content.friendRequests)
            if (FriendRequestCard* card = m_cards.value(r.id)) {
                card->setRequest(r);
                card->setProcessing(m_model.processingRequestIds().contains(r.id));
            }
        return;
    }
    m_shape = next;
    rebuild(content);
}

QList<ProjectRowButton*> ProjectsTabView::projectRows() const
{
    return findChildren<ProjectRowButton*>(QStringLiteral("projects_button_projectRow"));
}

QList<FriendRequestCard*> ProjectsTabView::friendCards() const
{
    return findChildren<FriendRequestCard*>();
}

void ProjectsTabView::rebuild(const ProjectsTabContent& content)
{
    ++m_rebuilds;
    m_rows.clear();
    m_cards.clear();
    m_inbox = nullptr;
    if (m_body)
        m_body->deleteLater();
    m_body = new QWidget(this);
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    if (!content.friendRequests.isEmpty()) {
        column->addSpacing(8);
        column->addWidget(sectionHeader(QStringLiteral("Friend Requests"), m_body));
        for (const FriendRequest& r : content.friendRequests) {
            auto* card = new FriendRequestCard(r, m_body);
            card->setProcessing(m_model.processingRequestIds().contains(r.id));
            connect(card, &FriendRequestCard::acceptClicked, this, [this, r] { m_model.acceptFriendRequest(r); });
            connect(card, &FriendRequestCard::declineClicked, this, [this, r] { m_model.declineFriendRequest(r); });
            m_cards.insert(r.id, card);
            column->addWidget(inset(card, 16, 0, 16, m_body));
        }
    }
    for (const ProjectSection& section : content.sections) {
        column->addSpacing(8);
        column->addWidget(groupHeader(section, m_body));
        if (section.showsInbox) {
            auto* card = new ProjectCard(m_body);
            auto* l = new QHBoxLayout(card);
            l->setContentsMargins(16, 14, 16, 14);
            m_inbox = identified(new ProjectRowButton(card), QStringLiteral("projects_button_inbox"));
            m_inbox->setLook(inboxLook(content.inbox));
            l->addWidget(m_inbox);
            const auto projectId = content.inbox.projectId;
            connect(m_inbox, &QAbstractButton::clicked, this,
                    [this, projectId] { emit openProject(projectId, QStringLiteral("Inbox")); });
            column->addWidget(inset(card, 16, 0, 16, m_body));
        }
        for (const ProjectRowData& row : section.rows)
            column->addWidget(inset(projectCard(row, m_body), 16, 0, 16, m_body));
    }
    column->addSpacing(4);
    column->addWidget(actionButton(QStringLiteral("plus.circle.fill"), QStringLiteral("New Project"),
                                   QStringLiteral("projects_button_newProject"), true, m_body));
    column->addWidget(actionButton(QStringLiteral("plus.circle"), QStringLiteral("New Project Group"),
                                   QStringLiteral("projects_button_newGroup"), false, m_body));
    column->addSpacing(40);
    m_layout->addWidget(m_body);
}

QWidget* ProjectsTabView::sectionHeader(const QString& title, QWidget* parent)
{
    return inset(makeSectionTitle(title, parent), 20, 4, 20, parent);
}

QWidget* ProjectsTabView::groupHeader(const ProjectSection& section, QWidget* parent)
{
    if (!section.isEditable)
        return sectionHeader(section.group.name, parent);
    auto* button = makeSectionTitleButton(section.group.name, QStringLiteral("projects_button_editGroup"), parent);
    const ProjectGroup group = section.group;
    connect(button, &QAbstractButton::clicked, this, [this, group] { m_model.beginEditingGroup(group); });
    return inset(button, 20, 4, 20, parent);
}

QWidget* ProjectsTabView::projectCard(const ProjectRowData& row, QWidget* parent)
{
    auto* card = new ProjectCard;
    auto* l = new QHBoxLayout(card);
    l->setContentsMargins(16, 14, 16, 14);
    l->setSpacing(12);
    auto* button = identified(new ProjectRowButton(card), QStringLiteral("projects_button_projectRow"));
    button->setLook(lookOf(row));
    l->addWidget(button, 1);
    const Project project = row.project;
    // The row's look follows renames in place; open under the name shown.
    connect(button, &QAbstractButton::clicked, this,
            [this, button, id = project.id] { emit openProject(id, button->look().name); });
    ReorderMenuButton::Actions actions;
    actions.state = [this, project] { return m_model.reorderMenu(project); };
    actions.step = [this, project](ProjectMoveDirection d) { m_model.moveProject(project, d); };
    actions.edge = [this, project](ProjectMoveEdge e) { m_model.moveProject(project, e); };
    actions.toGroup = [this, project](const QString& key) { m_model.moveProject(project, key); };
    auto* menu = new ReorderMenuButton(QStringLiteral("projects_button_reorderProject"), actions, card);
    menu->setItemName(project.name);
    l->addWidget(menu);
    m_rows.insert(project.id, button);
    auto* swipe = new SwipeToDelete(card, parent);
    connect(swipe, &SwipeToDelete::deleteRequested, this, [this, project] { m_model.requestDelete(project); });
    return swipe;
}

QWidget* ProjectsTabView::actionButton(const QString& symbol, const QString& text, const QString& identifier,
                                       bool action, QWidget* parent)
{
    auto* button = makeActionRowButton(symbol, text, identifier, action, parent);
    if (identifier == QLatin1String("projects_button_newProject"))
        connect(button, &QAbstractButton::clicked, this, [this] { m_model.setShowingNewProject(true); });
    else
        connect(button, &QAbstractButton::clicked, this, [this] { m_model.setShowingNewGroup(true); });
    return inset(button, 16, 0, 16, parent);
}

} // namespace mk
