#pragma once

#include "cloud/docdb/Callbacks.h"
#include "cloud/docdb/DocumentSnapshot.h"
#include "models/MKTask.h"
#include "models/Project.h"
#include "models/ProjectGroup.h"
#include "models/SharedProjectMember.h"
#include "store/DecodedDocuments.h"
#include "store/ListChange.h"
#include "store/ListenerSet.h"

#include <QMap>
#include <QObject>
#include <QSet>
#include <functional>
#include <optional>

namespace mk {

class StoreContext;

// The user's projects and project folders: the published lists, what the
// information documents of shared projects last said about members and
// rights, the lookups every other part asks, and the project writes.
//
// Invariant: a published project whose record carries the mark of a share
// or unshare under way or cut short carries `tasksMoving` until the record
// says the move is whole and, for a project now shared, its shared list is
// there, so no screen takes the part it can see for the whole.
//
// A cut that left no mark (an older build's, or the Inbox's, which has no
// record until its share ends) is read from the trees: at each attach every
// personal project, and the Inbox without a record, is asked once whether an
// own shared tree stands beside it; until the answer it counts as moving,
// and a read that cannot tell keeps it so. `tasksWhole` is the one answer
// every screen that lists or counts tasks across projects asks.
class ProjectStore : public QObject {
    Q_OBJECT
public:
    explicit ProjectStore(StoreContext& context, QObject* parent = nullptr);

    const QList<Project>& projects() const { return m_projects; }
    const QList<Project>& deletedProjects() const { return m_deletedProjects; }
    const QList<ProjectGroup>& projectGroups() const { return m_projectGroups; }
    // What the last emission of the active projects changed.
    const ListChange& projectsChange() const { return m_projectsChange; }
    QList<ProjectGroup> resolvedProjectGroups() const;

    void attach();
    // Stops the listeners and forgets every project.
    void detach();

    // Lookups among the active projects.
    const Project* projectNamed(const std::optional<QString>& id) const;
    std::optional<Project> sharedProjectNamed(const std::optional<QString>& id) const;
    std::optional<SharingPermissions> permissions(const Project& project) const;
    // Own projects always; in a shared project the user must hold `right`,
    // else the refusal is shown and nothing may be written.
    bool permits(const std::optional<Project>& shared, bool SharingPermissions::*right, const QString& refusal) const;
    // Whether the user's rights in the project keep its contents from them.
    bool viewWithheld(const QString& projectId) const;
    QList<Project> sharedInboxProjects() const;
    std::optional<Project> personalInboxProject() const;
    QList<Project> regularProjects() const;
    QSet<QString> hiddenFromTodayProjectIds() const;
    QSet<QString> hiddenFromInboxProjectIds() const;
    // Whether the Inbox's tasks are on their way between the user's own tree
    // and its shared tree (or it cannot be told yet).
    bool inboxMoving() const;
    // Whether the project's tasks (none: the Inbox's) are on their way, or
    // cannot be told yet: the projects have not been read.
    bool tasksMovingIn(const std::optional<QString>& projectId) const;
    // Whether no project's tasks, nor the Inbox's, are on their way: only
    // then is a list or a count across projects made from the whole.
    bool tasksWhole() const;

    // A delivery of a shared project's information document: members and
    // rights move into the published project. Whether the user has just lost
    // the right to view its contents.
    bool applySharedInfo(const QString& projectId, const docdb::Result<docdb::DocumentSnapshot>& r);
    void forgetSharedInfo(const QString& projectId);

    // The shared lists the store holds now: a project that has just come
    // whole into its shared tree is shown once its list is there.
    void sharedListsArrived(const QMap<QString, QList<MKTask>>& lists);

    void addProject(const Project& project);
    // A write that moves the project to Trash waits for what is stored to
    // show no move of its tasks under way; one that is under way is refused
    // (told, nothing written, `refused` called).
    void updateProject(const Project& project, std::function<void()> refused = {});
    // Takes a deleted project out of the published list at once.
    void removeProject(const QString& projectId);
    // Puts a project whose document was just rewritten into the published
    // list at once, in place of the first one with its id (none: no change).
    void replacePublished(const Project& project);
    // The projects in the folder move out of it; the folder goes.
    void deleteProjectGroup(const ProjectGroup& group);

signals:
    void projectsChanged();
    void deletedProjectsChanged();
    void projectGroupsChanged();
    // After every projects snapshot, once the lists are published.
    void projectsDelivered();
    // tasksWhole() changed.
    void tasksWholeChanged();
    // A new project the database could not keep.
    void projectNotStored(const QString& projectId);

private:
    // The ids of the projects whose `flag` is set.
    QSet<QString> idsWhere(bool Project::*flag) const;
    // What the information document of a shared project last said, kept so
    // a new projects snapshot (which carries the user's reference document)
    // does not undo it.
    struct SharedProjectInfo {
        std::optional<QList<SharedProjectMember>> members;
        std::optional<QStringList> memberIds;
        std::optional<qint64> memberLimit;
        std::optional<SharingPermissions> myPermissions;
        std::optional<bool> amOwner;
    };

    void onProjects(const docdb::Result<docdb::QuerySnapshot>& r);
    void onProjectGroups(const docdb::Result<docdb::QuerySnapshot>& r);
    static void apply(Project& project, const SharedProjectInfo& info);
    // The completion of a project write: a refusal of the disk lays the
    // projects out again as stored and says what was not saved.
    docdb::WriteCallback writeCompletion(const QString& failureMessage, const QString& what, const QString& typed);
    void reloadStored();
    void writeProject(Project copy);
    static QString named(const Project& project);

    // Whether the records show the project mid-move, or it has just come
    // whole into its shared tree and its list is not there yet.
    bool movingNow(const Project& project) const;
    void markMoving(QList<Project>& projects) const;
    // Notes each project that was shown mid-move and is shared in `next`:
    // it waits for its shared list.
    void noteArrivals(const QList<Project>& next);

    // Asks once per attach, for each personal project of `active` and the
    // Inbox without a record, whether an own shared tree stands beside it.
    void askForTreesBeside(const QList<Project>& active);
    void treeAnswered(const QString& id, bool beside);
    QString inboxId() const;
    void noteWhole();

    void setProjects(QList<Project> v);
    void setDeletedProjects(QList<Project> v);
    void setProjectGroups(QList<ProjectGroup> v);

    StoreContext& m_context;
    QList<Project> m_projects;
    QList<Project> m_deletedProjects;
    QList<ProjectGroup> m_projectGroups;
    QMap<QString, SharedProjectInfo> m_sharedProjectInfo;
    ListChange m_projectsChange;
    // The records carrying a share's or an unshare's mark, at the last
    // snapshot, and the projects just come whole into their shared tree
    // whose list is not there yet.
    QSet<QString> m_movesMarked;
    QSet<QString> m_awaitingSharedList;
    // The records (and the Inbox) asked about their trees at this attach and
    // not answered yet, and those an own shared tree stands beside.
    bool m_treesAsked = false;
    QSet<QString> m_treesUnanswered;
    QSet<QString> m_treesBeside;
    quint64 m_attachCount = 0;
    bool m_whole = false;
    DecodedDocuments<Project> m_decoded;
    ListenerSet m_listeners;
};

} // namespace mk
