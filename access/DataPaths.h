#pragma once

// Where the app's documents live: the one place that spells the trees at the
// root of the database and builds paths into them. The store, sharing, the
// callable functions, the access rules and the server all build their paths
// here, so a tree is renamed or a rule pattern changed in one file.
//
// Invariants:
// 1. No file outside this folder spells a root tree's name (checked by the
//    layer check in CTest, which reads the names from DataPaths.cpp).
// 2. Every segment that comes from data (a uid, a project id, an e-mail
//    address, a code) is one validated segment: a path built from a bad one
//    is invalid and reaches no document (`docdb::ResourcePath` keeps that).

#include "cloud/docdb/ResourcePath.h"

#include <QString>
#include <array>
#include <optional>

namespace mk {

class DataPaths {
public:
    DataPaths() = delete;

    // The root trees. Functions, not constants, so no other file's static
    // data depends on the order statics start in.
    static QString users(); // each user's own tree, by uid
    static QString sharedProjects(); // a shared project's tree, by project id
    static QString sharedTemplates(); // a shared template's members, by its id
    static QString friends(); // one document per pair of friends
    static QString friendRequests();
    static QString userEmails(); // e-mail address → user id
    static QString friendCodes();

    // A rule pattern under a root tree: pattern(users, "{x}/**") is
    // "mk_users/{x}/**".
    static QString pattern(const QString& tree, const QString& below);

    // A root tree as a collection, and one document of it.
    static docdb::ResourcePath tree(const QString& tree);
    static docdb::ResourcePath treeDocument(const QString& tree, const QString& id);

    // mk_users/{uid}, mk_users/{uid}/{name}, mk_users/{uid}/profile/settings.
    static docdb::ResourcePath userRoot(const QString& uid);
    static docdb::ResourcePath userCollection(const QString& uid, const QString& name);
    static docdb::ResourcePath profileSettings(const QString& uid);
    // A member's reference to a shared project: mk_users/{uid}/projects/{pid}.
    static docdb::ResourcePath memberProjectReference(const QString& uid, const QString& projectId);

    // mk_shared_projects/{pid}, its collections and its meta/info document.
    static docdb::ResourcePath sharedProjectRoot(const QString& projectId);
    static docdb::ResourcePath sharedProjectCollection(const QString& projectId, const QString& name);
    static docdb::ResourcePath sharedProjectInfo(const QString& projectId);
    // mk_shared_templates/{sid}, its collections and its meta/info document.
    static docdb::ResourcePath sharedTemplateCollection(const QString& sharedTemplateId, const QString& name);
    static docdb::ResourcePath sharedTemplateInfo(const QString& sharedTemplateId);
    // The meta/info document of a shared project's or template's tree.
    static docdb::ResourcePath sharedTreeInfo(const QString& tree, const QString& id);

    // A document directly in a shared project's collection, as
    // (project id, collection, document id); none for any other path.
    static std::optional<std::array<QString, 3>> sharedProjectItem(const docdb::ResourcePath& path);
    // Whether the path is a task of the given user's own tree.
    static bool isUserTask(const docdb::ResourcePath& path, const QString& uid);
};

} // namespace mk
