#pragma once

#include "models/Project.h"
#include "models/SharedProjectMember.h"
#include "models/SharingPermissions.h"
#include "models/TaskTemplate.h"

#include <QList>
#include <QObject>
#include <optional>

namespace mk {

class FirestoreService;
struct StoreParts;

// What the template screens (the picker, the apply sheet and the editor)
// need of the document store: the published templates and projects, the
// rights and members of a shared template, and the writes. The app stands it
// on the store's parts (FirestoreTemplatesStore); a change to any other store
// operation recompiles none of the template screens.
class TemplatesStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual const QList<Project>& projects() const = 0;
    // Absent: no rights at all.
    virtual std::optional<SharingPermissions> permissions(const Project& project) const = 0;
    virtual const QList<TaskTemplate>& templates() const = 0;
    virtual const QList<TaskTemplate>& incomingSharedTemplates() const = 0;

    virtual std::optional<QString> sharedTemplateId(const TaskTemplate& t) const = 0;
    virtual std::optional<QString> templateOwnerName(const TaskTemplate& t) const = 0;
    virtual QList<SharedProjectMember> templateMembers(const TaskTemplate& t) const = 0;
    virtual bool isTemplateOwner(const TaskTemplate& t) const = 0;
    virtual bool canManageTemplate(const TaskTemplate& t) const = 0;

    virtual void saveTemplate(TaskTemplate t, const std::optional<QString>& previousProjectId) = 0;
    // To Recently Deleted, with an undo entry.
    virtual void softDeleteTemplateWithUndo(const TaskTemplate& t) = 0;
    // False when the store refused the target (nothing written).
    virtual bool applyTemplate(const TaskTemplate& t, const std::optional<QString>& projectId) = 0;

signals:
    void projectsChanged();
    void templatesChanged();
    void incomingSharedTemplatesChanged();
    void sharedTemplateDetailsChanged();
    void sharedTemplateMembersChanged();
};

// The template screens' view of the app's store.
class FirestoreTemplatesStore final : public TemplatesStore {
    Q_OBJECT
public:
    explicit FirestoreTemplatesStore(FirestoreService& store, QObject* parent = nullptr);

    const QList<Project>& projects() const override;
    std::optional<SharingPermissions> permissions(const Project& project) const override;
    const QList<TaskTemplate>& templates() const override;
    const QList<TaskTemplate>& incomingSharedTemplates() const override;
    std::optional<QString> sharedTemplateId(const TaskTemplate& t) const override;
    std::optional<QString> templateOwnerName(const TaskTemplate& t) const override;
    QList<SharedProjectMember> templateMembers(const TaskTemplate& t) const override;
    bool isTemplateOwner(const TaskTemplate& t) const override;
    bool canManageTemplate(const TaskTemplate& t) const override;
    void saveTemplate(TaskTemplate t, const std::optional<QString>& previousProjectId) override;
    void softDeleteTemplateWithUndo(const TaskTemplate& t) override;
    bool applyTemplate(const TaskTemplate& t, const std::optional<QString>& projectId) override;

private:
    const StoreParts& m_parts;
};

} // namespace mk
