#pragma once

#include "models/MKTask.h"
#include "models/Project.h"
#include "models/SharingPermissions.h"

#include <QList>
#include <QObject>
#include <optional>

namespace mk {

class FirestoreService;

// What the input bar needs of the document store: the projects it lists and
// files into, the task count it takes sort orders from, the user's rights in
// a project, and the two writes.
class InputBarStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QList<Project> projects() const = 0;
    virtual qsizetype taskCount() const = 0;
    // Absent: no rights at all.
    virtual std::optional<SharingPermissions> permissions(const Project& project) const = 0;
    // False when the store refused the task; nothing was written then.
    virtual bool addTask(const MKTask& task) = 0;
    // Not awaited; the project arrives in projects() through the listener.
    virtual void addProject(const Project& project) = 0;
    // The signed-in user's id, which names the friend of a shared Inbox.
    virtual std::optional<QString> myUid() const { return std::nullopt; }

signals:
    void projectsChanged();
    // A task addTask accepted a moment ago that the database could not keep.
    void taskNotStored(const QString& taskId);
};

// The input bar's view of the app's FirestoreService.
class FirestoreInputBarStore final : public InputBarStore {
    Q_OBJECT
public:
    explicit FirestoreInputBarStore(FirestoreService& store, QObject* parent = nullptr);

    QList<Project> projects() const override;
    qsizetype taskCount() const override;
    std::optional<SharingPermissions> permissions(const Project& project) const override;
    bool addTask(const MKTask& task) override;
    void addProject(const Project& project) override;
    std::optional<QString> myUid() const override;

private:
    FirestoreService& m_store;
};

} // namespace mk
