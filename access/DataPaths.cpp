/*
 * Builds database paths by chaining: a root name goes into treeDocument, and the user, shared
 * project and shared template builders extend its result by collection and document steps. Nothing
 * here reports a bad segment, so a caller that must know asks the finished path isDocument(), as
 * the friendship rule does for a request id. Two functions work the other way and take a finished
 * path apart.
 */
#include "access/DataPaths.h"

namespace mk {

using docdb::ResourcePath;

QString DataPaths::users()
{
    return QStringLiteral("mk_users");
}

QString DataPaths::sharedProjects()
{
    return QStringLiteral("mk_shared_projects");
}

QString DataPaths::sharedTemplates()
{
    return QStringLiteral("mk_shared_templates");
}

QString DataPaths::friends()
{
    return QStringLiteral("mk_friends");
}

QString DataPaths::friendRequests()
{
    return QStringLiteral("mk_friend_requests");
}

QString DataPaths::userEmails()
{
    return QStringLiteral("mk_user_emails");
}

QString DataPaths::friendCodes()
{
    return QStringLiteral("mk_friend_codes");
}

QString DataPaths::pattern(const QString& tree, const QString& below)
{
    // Joined as text, not as a ResourcePath, since `below` holds placeholders. Rules read these by
    // name through bound(), so a renamed {pid} must change there too.
    return tree + QLatin1Char('/') + below;
}

ResourcePath DataPaths::tree(const QString& tree)
{
    return ResourcePath::root().collection(tree);
}

ResourcePath DataPaths::treeDocument(const QString& tree, const QString& id)
{
    return ResourcePath::root().collection(tree).document(id);
}

ResourcePath DataPaths::userRoot(const QString& uid)
{
    return treeDocument(users(), uid);
}

ResourcePath DataPaths::userCollection(const QString& uid, const QString& name)
{
    return userRoot(uid).collection(name);
}

ResourcePath DataPaths::profileSettings(const QString& uid)
{
    return userCollection(uid, QStringLiteral("profile")).document(QStringLiteral("settings"));
}

ResourcePath DataPaths::memberProjectReference(const QString& uid, const QString& projectId)
{
    return userCollection(uid, QStringLiteral("projects")).document(projectId);
}

ResourcePath DataPaths::sharedProjectRoot(const QString& projectId)
{
    return treeDocument(sharedProjects(), projectId);
}

ResourcePath DataPaths::sharedProjectCollection(const QString& projectId, const QString& name)
{
    return sharedProjectRoot(projectId).collection(name);
}

// Must stay in step with the "/meta/info" patterns in AccessRules::addTo, or membership would be
// read from a document those rules do not cover.
ResourcePath DataPaths::sharedTreeInfo(const QString& tree, const QString& id)
{
    // A shared project or template keeps its owner and members in one
    // meta/info document under its id.
    return treeDocument(tree, id).collection(QStringLiteral("meta")).document(QStringLiteral("info"));
}

ResourcePath DataPaths::sharedProjectInfo(const QString& projectId)
{
    return sharedTreeInfo(sharedProjects(), projectId);
}

ResourcePath DataPaths::sharedTemplateCollection(const QString& sharedTemplateId, const QString& name)
{
    return treeDocument(sharedTemplates(), sharedTemplateId).collection(name);
}

ResourcePath DataPaths::sharedTemplateInfo(const QString& sharedTemplateId)
{
    return sharedTreeInfo(sharedTemplates(), sharedTemplateId);
}

std::optional<std::array<QString, 3>> DataPaths::sharedProjectItem(const ResourcePath& path)
{
    const docdb::PathSegments s = path.segments();
    // The size test runs first and keeps the indexing in range. mk_shared_projects/p1/tasks/t1
    // gives {p1, tasks, t1}; p1/meta/info passes too, so the collection name is the caller's to
    // check.
    if (s.size() != 4 || s[0] != sharedProjects())
        return std::nullopt;
    return std::array<QString, 3>{s[1], s[2], s[3]};
}

bool DataPaths::isUserTask(const ResourcePath& path, const QString& uid)
{
    const docdb::PathSegments s = path.segments();
    // Exactly four segments: mk_users/u1/tasks/t1 matches for u1, anything deeper does not.
    return s.size() == 4 && s[0] == users() && s[1] == uid && s[2] == QLatin1String("tasks");
}

} // namespace mk
