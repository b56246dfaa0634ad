#include "ui/components/ProjectChoiceName.h"

#include "store/InboxHome.h"

namespace mk {

namespace {

const QString kInbox = QStringLiteral("Inbox");

} // namespace

QString projectChoiceName(const Project& project, const std::optional<QString>& myUid)
{
    if (project.isPersonalInbox)
        return kInbox;
    if (!project.isSharedInbox)
        return project.name;
    return sharedInboxName(sharedInboxFriendName(project, myUid));
}

QString sharedInboxFriendName(const Project& inbox, const std::optional<QString>& myUid, const QList<Friend>& friends)
{
    static const QString shared = QStringLiteral("Shared");
    if (!myUid)
        return shared;
    // A blank name (stored by an older peer, or spaces alone) names no one:
    // the next source is asked, so the Inbox never reads "From " and nothing.
    if (inbox.members)
        for (const SharedProjectMember& m : *inbox.members)
            if (m.userId != *myUid && !m.displayName.trimmed().isEmpty())
                return m.displayName.trimmed();
    if (inbox.friendshipId)
        for (const Friend& f : friends)
            if (f.id == *inbox.friendshipId && !f.displayName.trimmed().isEmpty())
                return f.displayName.trimmed();
    return shared;
}

QString sharedInboxName(const QString& friendName)
{
    return QStringLiteral("From ") + friendName;
}

QList<ProjectChoice> projectChoices(const QList<Project>& projects, const std::optional<QString>& myUid,
                                    SharedInboxChoices sharedInboxes)
{
    const std::optional<QString> home = inboxHomeId(projects);
    QList<ProjectChoice> out{{home, kInbox, QStringLiteral("tray.fill")}};
    for (const Project& project : projects) {
        if (project.isDeleted || (home && project.id == *home))
            continue;
        // A later project still marked as a personal Inbox (a leftover copy)
        // is no second Inbox.
        if (project.isPersonalInbox)
            continue;
        if (project.isSharedInbox && sharedInboxes == SharedInboxChoices::leftOut)
            continue;
        out.append(
            {project.id, projectChoiceName(project, myUid), project.icon.value_or(QStringLiteral("folder.fill"))});
    }
    return out;
}

} // namespace mk
