#pragma once

#include "sharing/ShareBackend.h"
#include "sharing/SharingParts.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace mk {

class FirestoreService;

// Everything social the app does: builds the services each domain of
// sharing has (see the folder's README) over one shared context, which
// holds the signed-in identity and the sentence in shareError(). Screens
// reach the services through parts() or their door (ui/sharing/SharingStore.h);
// this object keeps what the app's composition needs: building and owning
// the services, the launch's upkeep and the sentence. Lives on the GUI
// thread; operations never throw: they answer a flag or a value and leave a
// sentence in shareError() when the user must see a failure. Holds no
// cache: each operation reads the signed-in identity and the documents
// afresh.
class ShareService : public QObject {
    Q_OBJECT
public:
    using Services = ShareBackend;

    explicit ShareService(Services services, QObject* parent = nullptr);
    // A service without a backend: every operation finds nobody signed in.
    explicit ShareService(QObject* parent = nullptr);
    ~ShareService() override;

    // The services, for the screens and doors that reach them (see
    // SharingParts).
    const SharingParts& parts() const { return *m_parts; }

    const std::optional<QString>& shareError() const;
    // Screens clear the sentence before an operation whose failure they show.
    void setShareError(std::optional<QString> sentence);

    // The launch calls this after each sign-in: records the user's e-mail in
    // the lookup index so others can find the user by address.
    virtual QCoro::Task<> storeEmailForLookup();
    // The launch calls this once the user's data is open: a share or unshare
    // (the Inbox's too) that was cut short is finished, so no project is left
    // with part of its tasks in the user's records and part in its tree.
    QCoro::Task<> resumeInterruptedMoves(FirestoreService& store);

signals:
    void shareErrorChanged();

private:
    // Declared in the order they are built: each service is built on those
    // before it, and they go away before the context they share.
    std::unique_ptr<ShareContext> m_context;
    std::unique_ptr<DirectoryService> m_directory;
    std::unique_ptr<ProfileService> m_profile;
    std::unique_ptr<FriendRequestService> m_requests;
    std::unique_ptr<FriendshipService> m_friendships;
    std::unique_ptr<ProjectSharingService> m_projects;
    std::unique_ptr<MembershipService> m_membership;
    std::unique_ptr<UnshareService> m_unshare;
    std::unique_ptr<TemplateSharingService> m_templates;
    std::unique_ptr<SharingParts> m_parts;
};

} // namespace mk
