#pragma once

#include "cloud/docdb/Callbacks.h"
#include "models/SharedProjectMember.h"
#include "models/TaskTemplate.h"
#include "models/TemplateGroup.h"

#include <QList>
#include <QObject>
#include <optional>

namespace mk {

class FirestoreService;
class StorePaths;
struct StoreParts;

// What the projects screen's templates tab needs of the document store: the
// own and the shared templates, their groups, the rights and members of a
// shared template, and the template and group writes. The app stands it on
// the store's parts (FirestoreTemplatesTabStore); a change to any other store
// operation recompiles none of the tab.
//
// Invariant: each change signal fires whenever the store publishes the list
// it stands for, so the tab never lists what the store has replaced.
class TemplatesTabStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual const QList<TaskTemplate>& templates() const = 0;
    virtual const QList<TaskTemplate>& incomingSharedTemplates() const = 0;
    virtual const QList<TemplateGroup>& templateGroups() const = 0;
    virtual QList<TemplateGroup> resolvedTemplateGroups() const = 0;

    virtual std::optional<QString> sharedTemplateId(const TaskTemplate& t) const = 0;
    virtual std::optional<QString> templateOwnerName(const TaskTemplate& t) const = 0;
    virtual QList<SharedProjectMember> templateMembers(const TaskTemplate& t) const = 0;
    virtual bool isTemplateOwner(const TaskTemplate& t) const = 0;
    virtual bool canManageTemplate(const TaskTemplate& t) const = 0;
    virtual std::optional<QString> effectiveUid() const = 0;

    // Paths of the user's tree (none without an effective uid).
    virtual const StorePaths& paths() const = 0;
    // The completion of a write the tab makes itself (a group's name).
    virtual docdb::WriteCallback whenNotKept(const QString& what, const QString& typed) = 0;
    virtual void saveTemplate(const TaskTemplate& t, const std::optional<QString>& previousProjectId) = 0;
    virtual void saveTemplates(const QList<TaskTemplate>& list) = 0;
    // To Recently Deleted, with an undo entry.
    virtual void softDeleteTemplateWithUndo(const TaskTemplate& t) = 0;
    virtual void deleteTemplateGroup(const TemplateGroup& group) = 0;

signals:
    void templatesChanged();
    void incomingSharedTemplatesChanged();
    void templateGroupsChanged();
    void sharedTemplateDetailsChanged();
    void sharedTemplateMembersChanged();
};

// The templates tab's view of the app's store.
class FirestoreTemplatesTabStore final : public TemplatesTabStore {
    Q_OBJECT
public:
    explicit FirestoreTemplatesTabStore(FirestoreService& store, QObject* parent = nullptr);

    const QList<TaskTemplate>& templates() const override;
    const QList<TaskTemplate>& incomingSharedTemplates() const override;
    const QList<TemplateGroup>& templateGroups() const override;
    QList<TemplateGroup> resolvedTemplateGroups() const override;
    std::optional<QString> sharedTemplateId(const TaskTemplate& t) const override;
    std::optional<QString> templateOwnerName(const TaskTemplate& t) const override;
    QList<SharedProjectMember> templateMembers(const TaskTemplate& t) const override;
    bool isTemplateOwner(const TaskTemplate& t) const override;
    bool canManageTemplate(const TaskTemplate& t) const override;
    std::optional<QString> effectiveUid() const override;
    const StorePaths& paths() const override;
    docdb::WriteCallback whenNotKept(const QString& what, const QString& typed) override;
    void saveTemplate(const TaskTemplate& t, const std::optional<QString>& previousProjectId) override;
    void saveTemplates(const QList<TaskTemplate>& list) override;
    void softDeleteTemplateWithUndo(const TaskTemplate& t) override;
    void deleteTemplateGroup(const TemplateGroup& group) override;

private:
    const StoreParts& m_parts;
};

} // namespace mk
