#pragma once

#include "models/Project.h"
#include "ui/sharing/SharingScreenServices.h"

#include <QObject>
#include <memory>
#include <optional>

namespace mk {

class ProjectsStore;
class SharingStore;

// What one card of the project sharing overview shows: a project's card or
// the Inbox card.
struct ProjectCardContent {
    enum class Badge { none, count, shared, personal };

    QString headerIdentifier;
    QString symbol;
    QString title;
    Badge badge = Badge::none;
    qsizetype count = 0;
    bool expanded = false;
    // The other members, each with a member row; their project's id.
    QList<SharedProjectMember> members;
    QString memberProjectId;
    bool iAmOwner = false;
    bool showsStop = false;
    QString stopIdentifier;
    bool stopBusy = false;
    bool stopEnabled = true;
    bool showsAdd = false;
    QString addIdentifier;
    QString addText;
    bool addBusy = false;
    bool addEnabled = true;
    bool operator==(const ProjectCardContent&) const = default;
};

// The state and actions of the project sharing overview: which card is
// open, which action runs, the confirmations and the error alert it asks
// for. It reads the store's lists afresh on every question and changes
// nothing but its own state; the sharing service makes every change, and a
// change shows when the store delivers it.
class ShareManagementModel : public QObject {
    Q_OBJECT
public:
    struct RemovingMember {
        QString projectId;
        QString memberId;
        bool operator==(const RemovingMember&) const = default;
    };

    explicit ShareManagementModel(SharingScreenServices services, QObject* parent = nullptr);

    const SharingScreenServices& services() const { return m_services; }

    // The regular projects by sortOrder, stable; the Inbox card comes after.
    QList<Project> allProjects() const;
    ProjectCardContent projectCard(const Project& project) const;
    ProjectCardContent inboxCard() const;
    // Members other than the signed-in user, in stored order.
    QList<SharedProjectMember> otherMembers(const std::optional<QList<SharedProjectMember>>& members) const;

    // The project whose friend picker is open, and who is already in it.
    const std::optional<QString>& showingFriendPicker() const { return m_showingFriendPicker; }
    QStringList existingMemberIds(const QString& projectId) const;
    void closeFriendPicker();

    // "Remove Member".
    const std::optional<RemovingMember>& removingMember() const { return m_removingMember; }
    bool showRemoveConfirm() const { return m_showRemoveConfirm; }
    bool lastMemberTestHolds() const;
    QString removeConfirmationMessage() const;
    void askToRemove(const QString& projectId, const QString& memberId);
    void confirmRemove();
    void cancelRemove();

    // "Stop Sharing Project".
    const std::optional<Project>& stopSharingProject() const { return m_stopSharingProject; }
    bool showStopSharingProjectConfirm() const { return m_showStopSharingProjectConfirm; }
    void confirmStopSharingProject();
    void cancelStopSharingProject();

    // "Stop Sharing Inbox".
    bool showUnsharingInboxConfirm() const { return m_showUnsharingInboxConfirm; }
    void confirmStopSharingInbox();
    void cancelStopSharingInbox();

    // "Sharing Error".
    bool showErrorAlert() const { return m_showErrorAlert; }
    const QString& errorMessage() const { return m_errorMessage; }
    void closeErrorAlert();

    // The cards' actions.
    const std::optional<QString>& expandedProjectId() const { return m_expandedProjectId; }
    bool expandedInbox() const { return m_expandedInbox; }
    const std::optional<QString>& sharingProjectId() const { return m_sharingProjectId; }
    const std::optional<QString>& unsharingProjectId() const { return m_unsharingProjectId; }
    bool sharingInbox() const { return m_sharingInbox; }
    bool unsharingInbox() const { return m_unsharingInbox; }
    void toggleProject(const QString& projectId);
    void toggleInbox();
    void addUser(const Project& project);
    void askToStopSharing(const Project& project);
    void addUserToInbox();
    void askToStopSharingInbox();
    void changePermissions(const QString& projectId, const QString& memberId, const SharingPermissions& permissions);

signals:
    void changed();

private:
    friend struct ShareManagementSteps;
    std::optional<Project> projectWithId(const QString& id) const;
    bool iAmOwner(const std::optional<bool>& amOwner, const std::optional<QString>& ownerId) const;
    // The last-member test and the project it looked at.
    std::pair<bool, std::optional<Project>> lastMemberTest() const;
    void fail(const QString& fallback);

    SharingScreenServices m_services;
    ProjectsStore* m_store = nullptr;
    std::shared_ptr<SharingStore> m_sharing;
    std::optional<QString> m_expandedProjectId;
    std::optional<QString> m_showingFriendPicker;
    std::optional<RemovingMember> m_removingMember;
    bool m_showRemoveConfirm = false;
    std::optional<QString> m_sharingProjectId;
    std::optional<Project> m_stopSharingProject;
    bool m_sharingInbox = false;
    bool m_expandedInbox = false;
    bool m_unsharingInbox = false;
    std::optional<QString> m_unsharingProjectId;
    bool m_showUnsharingInboxConfirm = false;
    bool m_showStopSharingProjectConfirm = false;
    bool m_showErrorAlert = false;
    QString m_errorMessage;
};

} // namespace mk
