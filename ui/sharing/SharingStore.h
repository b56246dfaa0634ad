#pragma once

#include "models/Project.h"
#include "models/TaskTemplate.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace mk {

class FirestoreService;
class ShareService;

// What the screens that share projects and templates need of the sharing
// services (the sharing overviews, the friend pickers, a project's settings,
// the new-project sheet, the project list's "Leave" and the template
// editor): the sentence the sharing services leave after a failure, and the
// share, unshare and member operations. The app stands it on the sharing
// parts (FirestoreSharingStore), which move the records through the store
// they are given; a change to any other sharing operation recompiles none
// of these screens.
//
// Invariant: shareErrorChanged fires whenever the sentence changes, and a
// screen hears it in the order it would hear the sharing service itself.
class SharingStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // ---- The sentence ----
    virtual const std::optional<QString>& shareError() const = 0;
    // Screens clear the sentence before an operation whose failure they show.
    virtual void setShareError(std::optional<QString> sentence) = 0;

    // ---- Shared projects and the Inbox ----
    virtual QCoro::Task<bool> shareProject(Project project) = 0;
    virtual QCoro::Task<bool> sharePersonalInbox() = 0;
    virtual QCoro::Task<bool> unshareProject(Project project) = 0;
    virtual QCoro::Task<bool> unsharePersonalInbox() = 0;
    virtual QCoro::Task<bool> addMemberToProject(QString projectId, QString friendUserId, QString friendName,
                                                 std::optional<QString> friendEmail,
                                                 SharingPermissions permissions) = 0;
    virtual QCoro::Task<bool> updateMemberPermissions(QString projectId, QString memberId,
                                                      SharingPermissions permissions) = 0;
    virtual QCoro::Task<bool> removeMember(QString projectId, QString memberId) = 0;
    virtual QCoro::Task<bool> leaveProject(QString projectId) = 0;

    // ---- Shared templates ----
    virtual QCoro::Task<bool> shareTemplate(TaskTemplate sharedTemplate) = 0;
    virtual QCoro::Task<bool> addMemberToTemplate(TaskTemplate sharedTemplate, QString friendUserId, QString friendName,
                                                  std::optional<QString> friendEmail,
                                                  SharingPermissions permissions) = 0;
    virtual QCoro::Task<bool> removeMemberFromTemplate(QString sharedTemplateId, QString memberId) = 0;
    virtual QCoro::Task<bool> unshareTemplate(TaskTemplate sharedTemplate) = 0;

    // The object whose end ends the operations above: a step timed against
    // the sharing rather than the screen waits on it.
    virtual QObject* operationsOwner() const = 0;

signals:
    void shareErrorChanged();
};

// The sharing screens' view of the app's sharing services. The store is the
// one the moves go through (none: only the member operations may be asked).
class FirestoreSharingStore final : public SharingStore {
    Q_OBJECT
public:
    FirestoreSharingStore(FirestoreService* store, ShareService& share, QObject* parent = nullptr);

    // A door the screen's steps share: an action that runs on after its
    // screen has gone keeps it. None without a sharing service.
    static std::shared_ptr<SharingStore> over(FirestoreService* store, ShareService* share);
    // The account a sharing screen (a project's settings, the template
    // editor, the overviews) acts for, read as the shell builds it.
    static std::optional<QString> accountUidOf(const FirestoreService& store);

    const std::optional<QString>& shareError() const override;
    void setShareError(std::optional<QString> sentence) override;
    QCoro::Task<bool> shareProject(Project project) override;
    QCoro::Task<bool> sharePersonalInbox() override;
    QCoro::Task<bool> unshareProject(Project project) override;
    QCoro::Task<bool> unsharePersonalInbox() override;
    QCoro::Task<bool> addMemberToProject(QString projectId, QString friendUserId, QString friendName,
                                         std::optional<QString> friendEmail, SharingPermissions permissions) override;
    QCoro::Task<bool> updateMemberPermissions(QString projectId, QString memberId,
                                              SharingPermissions permissions) override;
    QCoro::Task<bool> removeMember(QString projectId, QString memberId) override;
    QCoro::Task<bool> leaveProject(QString projectId) override;
    QCoro::Task<bool> shareTemplate(TaskTemplate sharedTemplate) override;
    QCoro::Task<bool> addMemberToTemplate(TaskTemplate sharedTemplate, QString friendUserId, QString friendName,
                                          std::optional<QString> friendEmail, SharingPermissions permissions) override;
    QCoro::Task<bool> removeMemberFromTemplate(QString sharedTemplateId, QString memberId) override;
    QCoro::Task<bool> unshareTemplate(TaskTemplate sharedTemplate) override;
    QObject* operationsOwner() const override;

private:
    FirestoreService* m_store;
    ShareService& m_share;
};

} // namespace mk
