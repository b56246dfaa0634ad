#pragma once

#include "cloud/docdb/Callbacks.h"
#include "cloud/docdb/DocumentSnapshot.h"
#include "models/Project.h"
#include "models/SharedProjectMember.h"
#include "models/TaskTemplate.h"
#include "models/TemplateGroup.h"
#include "store/DecodedDocuments.h"
#include "store/ListChange.h"
#include "store/ListenerSet.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QObject>
#include <QSet>
#include <optional>

namespace mk {

class ProjectStore;
class StoreContext;

// Templates and template folders: the user's own, those of shared projects
// and the shared-template records the user owns or belongs to; who may manage
// each; saving, moving, deleting and restoring them.
class TemplateStore : public QObject {
    Q_OBJECT
public:
    TemplateStore(StoreContext& context, const ProjectStore& projects, QObject* parent = nullptr);

    const QList<TaskTemplate>& templates() const { return m_templates; }
    // What the last emission of the active templates changed.
    const ListChange& templatesChange() const { return m_templatesChange; }
    const QList<TaskTemplate>& deletedTemplates() const { return m_deletedTemplates; }
    const QMap<QString, QList<TaskTemplate>>& sharedProjectTemplates() const { return m_sharedProjectTemplates; }
    const QList<TaskTemplate>& incomingSharedTemplates() const { return m_incomingSharedTemplates; }
    const QMap<QString, TaskTemplate>& sharedTemplateDetails() const { return m_sharedTemplateDetails; }
    const QMap<QString, QList<SharedProjectMember>>& sharedTemplateMembers() const { return m_sharedTemplateMembers; }
    const QList<TemplateGroup>& templateGroups() const { return m_templateGroups; }
    QList<TemplateGroup> resolvedTemplateGroups() const;

    void attach();
    // Stops the listeners and forgets every template.
    void detach();

    // Rights.
    std::optional<QString> sharedTemplateId(const TaskTemplate& t) const;
    std::optional<QString> templateOwnerId(const TaskTemplate& t) const;
    std::optional<QString> templateOwnerName(const TaskTemplate& t) const;
    QList<SharedProjectMember> templateMembers(const TaskTemplate& t) const;
    bool isTemplateOwner(const TaskTemplate& t) const;
    std::optional<Project> project(const TaskTemplate& t) const;
    bool canManageTemplate(const TaskTemplate& t) const;

    // Writes.
    void saveTemplate(TaskTemplate t, const std::optional<QString>& previousProjectId);
    void saveTemplates(QList<TaskTemplate> list);
    void deleteTemplate(const TaskTemplate& t);
    bool softDeleteTemplate(const TaskTemplate& t);
    bool restoreTemplate(const TaskTemplate& t);
    void deleteTemplateGroup(const TemplateGroup& group);

    // A delivery of a shared project's templates (withheld ones drop the list).
    void onSharedTemplates(const QString& projectId, const docdb::Result<docdb::QuerySnapshot>& r);
    void dropSharedProject(const QString& projectId);

signals:
    void templatesChanged();
    void deletedTemplatesChanged();
    void sharedProjectTemplatesChanged();
    void incomingSharedTemplatesChanged();
    void sharedTemplateDetailsChanged();
    void sharedTemplateMembersChanged();
    void templateGroupsChanged();

private:
    // The field as the shared template's details say it, else as the template itself carries it.
    std::optional<QString> sharedOr(const TaskTemplate& t, std::optional<QString> TaskTemplate::*field) const;
    void onTemplates(const docdb::Result<docdb::QuerySnapshot>& r);
    // The completion of a write of these templates: a refusal of the disk
    // lays the templates out again as stored and offers the typed text back.
    docdb::WriteCallback keptOrTold(const QString& what, const QString& typed);
    static QString typedText(const TaskTemplate& t);
    static QString named(const TaskTemplate& t);
    void reloadStored();
    void onSharedTemplateRefs(const docdb::Result<docdb::QuerySnapshot>& r);
    void onTemplateGroups(const docdb::Result<docdb::QuerySnapshot>& r);
    void updateDirectSharedTemplateListeners();
    void onSharedTemplateInfo(const QString& sharedTemplateId, const docdb::Result<docdb::DocumentSnapshot>& r);
    void refreshIncomingSharedTemplates();
    void dropSharedTemplateCache(const QString& sharedTemplateId);

    TaskTemplate ownerStamped(TaskTemplate t) const;
    TaskTemplate sharedRecordStamped(TaskTemplate t, const QString& sharedTemplateId) const;
    bool mayWriteTemplateInto(const std::optional<QString>& projectId) const;
    QCoro::Task<> tearDownSharedTemplate(TaskTemplate t, QString sharedTemplateId, QString uid);
    bool writeTemplateDeletionMark(const TaskTemplate& t, bool deleted);

    void setTemplates(QList<TaskTemplate> v);
    void setDeletedTemplates(QList<TaskTemplate> v);
    void setSharedProjectTemplates(QMap<QString, QList<TaskTemplate>> v);
    void setIncomingSharedTemplates(QList<TaskTemplate> v);
    void setSharedTemplateDetails(QMap<QString, TaskTemplate> v);
    void setSharedTemplateMembers(QMap<QString, QList<SharedProjectMember>> v);
    void setTemplateGroups(QList<TemplateGroup> v);

    StoreContext& m_context;
    const ProjectStore& m_projects;
    QList<TaskTemplate> m_templates;
    QList<TaskTemplate> m_deletedTemplates;
    QMap<QString, QList<TaskTemplate>> m_sharedProjectTemplates;
    QList<TaskTemplate> m_incomingSharedTemplates;
    QMap<QString, TaskTemplate> m_sharedTemplateDetails;
    QMap<QString, QList<SharedProjectMember>> m_sharedTemplateMembers;
    QList<TemplateGroup> m_templateGroups;
    QSet<QString> m_sharedTemplateReferenceIds;
    ListChange m_templatesChange;
    DecodedDocuments<TaskTemplate> m_decoded;
    QHash<QString, DecodedDocuments<TaskTemplate>> m_sharedDecoded;
    ListenerSet m_listeners;
    KeyedListeners m_directSharedTemplateListeners;
};

} // namespace mk
