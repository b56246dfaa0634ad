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
    if (!project.isSharedInbox || !project.members || !myUid)
        return project.name;
    for (const SharedProjectMember& member : *project.members)
        if (member.userId != *myUid && !member.displayName.trimmed().isEmpty())
            return project.name + QStringLiteral(" · ") + member.displayName.trimmed();
    return project.name;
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
