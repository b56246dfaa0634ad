#include "ui/projects/TemplatesTabView.h"

#include "ui/components/Identifier.h"
#include "ui/components/SwipeToDelete.h"
#include "ui/projects/ProjectCard.h"
#include "ui/projects/ProjectListPieces.h"
#include "ui/projects/ReorderMenuButton.h"
#include "ui/projects/TemplateRowButton.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace mk {

namespace {

enum RowKind { sharedWithMe, own, starter };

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

TemplatesTabView::TemplatesTabView(TemplatesTabModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("templates_tab"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    refresh();
}

QList<TemplateRowButton*> TemplatesTabView::rows(const QString& identifier) const
{
    return findChildren<TemplateRowButton*>(identifier);
}

void TemplatesTabView::refresh()
{
    const TemplatesTabContent content = m_model.content();
    if (m_body)
        m_body->deleteLater();
    m_body = new QWidget(this);
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (!content.sharedWithMe.isEmpty()) {
        column->addSpacing(8);
        column->addWidget(inset(makeSectionTitle(QStringLiteral("Shared With Me"), m_body), 20, 4, 20, m_body));
        for (const TaskTemplate& t : content.sharedWithMe)
            column->addWidget(inset(templateRow(t, sharedWithMe, m_body), 16, 0, 16, m_body));
    }
    for (const TemplateSection& section : content.sections) {
        column->addSpacing(8);
        if (section.isEditable) {
            auto* header = makeSectionTitleButton(section.group.name, QStringLiteral("projects_button_editTemplateGroup"),
                                                  m_body);
            const TemplateGroup group = section.group;
            connect(header, &QAbstractButton::clicked, this, [this, group] { m_model.beginEditingTemplateGroup(group); });
            column->addWidget(inset(header, 20, 4, 20, m_body));
        } else {
            column->addWidget(inset(makeSectionTitle(section.group.name, m_body), 20, 4, 20, m_body));
        }
        for (const TaskTemplate& t : section.templates)
            column->addWidget(inset(templateRow(t, own, m_body), 16, 0, 16, m_body));
    }
    if (!content.starters.isEmpty()) {
        column->addSpacing(8);
        auto* header = makeSectionTitleButton(content.starterGroupName,
                                              QStringLiteral("projects_button_editStarterTemplateGroup"), m_body);
        connect(header, &QAbstractButton::clicked, this, [this] { m_model.beginEditingStarterGroup(); });
        column->addWidget(inset(header, 20, 4, 20, m_body));
        for (const TaskTemplate& t : content.starters)
            column->addWidget(inset(templateRow(t, starter, m_body), 16, 0, 16, m_body));
    }
    auto* create = makeActionRowButton(QStringLiteral("plus.circle.fill"), QStringLiteral("Create Template"),
                                       QStringLiteral("projects_button_createTemplate"), true, m_body);
    connect(create, &QAbstractButton::clicked, this, [this] { m_model.setShowingNewTemplate(true); });
    column->addWidget(inset(create, 16, 8, 16, m_body));
    auto* group = makeActionRowButton(QStringLiteral("plus.circle"), QStringLiteral("New Template Group"),
                                      QStringLiteral("projects_button_newTemplateGroup"), false, m_body);
    connect(group, &QAbstractButton::clicked, this, [this] { m_model.setShowingNewTemplateGroup(true); });
    column->addWidget(inset(group, 16, 0, 16, m_body));
    column->addSpacing(40);
    m_layout->addWidget(m_body);
}

QWidget* TemplatesTabView::templateRow(const TaskTemplate& t, int kind, QWidget* parent)
{
    auto* card = new ProjectCard;
    auto* l = new QHBoxLayout(card);
    l->setContentsMargins(16, 14, 16, 14);
    l->setSpacing(12);
    auto* button = identified(new TemplateRowButton(card), kind == starter
                                                               ? QStringLiteral("projects_button_builtInTemplate")
                                                               : QStringLiteral("projects_button_templateRow"));
    TemplateRowLook look;
    look.icon = t.icon;
    look.name = t.name;
    if (kind == starter) {
        look.subtitle = QString::number(t.items.size()) + QStringLiteral(" items");
        look.showsAddBadge = true;
        look.showsChevron = true;
    } else {
        look.subtitle = m_model.templateSubtitle(t);
        look.badge = m_model.memberBadge(t);
        look.showsChevron = kind == sharedWithMe;
    }
    button->setLook(look);
    l->addWidget(button, 1);
    if (kind == starter)
        connect(button, &QAbstractButton::clicked, this, [this, t] { m_model.copyStarterTemplate(t); });
    else
        connect(button, &QAbstractButton::clicked, this, [this, t] { m_model.setSelectedTemplate(t); });
    if (kind == sharedWithMe)
        return card;
    if (kind == own) {
        ReorderMenuButton::Actions actions;
        actions.state = [this, t] {
            return ReorderMenuState{m_model.canMoveUp(t), m_model.canMoveDown(t), m_model.otherGroups(t)};
        };
        actions.step = [this, t](ProjectMoveDirection d) { m_model.moveTemplate(t, d); };
        actions.edge = [this, t](ProjectMoveEdge e) { m_model.moveTemplate(t, e); };
        actions.toGroup = [this, t](const QString& key) { m_model.moveTemplate(t, key); };
        auto* menu = new ReorderMenuButton(QStringLiteral("projects_button_reorderTemplate"), actions, card);
        menu->setItemName(t.name);
        l->addWidget(menu);
    }
    auto* swipe = new SwipeToDelete(card, parent);
    if (kind == own)
        connect(swipe, &SwipeToDelete::deleteRequested, this, [this, t] { m_model.requestDelete(t); });
    else
        connect(swipe, &SwipeToDelete::deleteRequested, this, [this, t] { m_model.requestHideStarter(t); });
    return swipe;
}

} // namespace mk
