#pragma once

#include "models/SharedProjectMember.h"
#include "models/TaskTemplate.h"
#include "ui/sharing/SharingScreenServices.h"

#include <QObject>
#include <QSet>
#include <memory>
#include <optional>

namespace mk {

class SharingStore;
class TemplatesStore;

// What one card of the template sharing overview shows.
struct TemplateCardContent {
    QString id;
    QString symbol;
    QString name;
    qsizetype itemCount = 0;
    // "Private", "Shared" or the number of other members.
    QString badgeText;
    bool expanded = false;
    bool ownerManaged = false;
    bool isShared = false;
    QString ownerName;
    QList<SharedProjectMember> members;
    bool isActive = false;
    bool operator==(const TemplateCardContent&) const = default;
};

// The state and actions of the template sharing overview: the open card,
// the one sharing action that may run at a time, the friend picker, the two
// confirmations and the error alert. Lists are read from the store afresh;
// the sharing service makes every change.
class TemplateShareManagementModel : public QObject {
    Q_OBJECT
public:
    explicit TemplateShareManagementModel(SharingScreenServices services, QObject* parent = nullptr);

    const SharingScreenServices& services() const { return m_services; }

    // Both sections sorted by name, case-insensitively in the user's
    // locale, keeping the store's order between equal names.
    QList<TaskTemplate> ownTemplates() const;
    QList<TaskTemplate> sharedWithMe() const;
    TemplateCardContent card(const TaskTemplate& t, bool ownerManaged) const;
    QSet<QString> existingMemberIds(const TaskTemplate& t) const;

    const std::optional<QString>& expandedTemplateId() const { return m_expandedTemplateId; }
    const std::optional<TaskTemplate>& addingTemplate() const { return m_addingTemplate; }
    const std::optional<TaskTemplate>& stopSharingTemplate() const { return m_stopSharingTemplate; }
    const std::optional<SharedProjectMember>& removingMember() const { return m_removingMember; }
    const std::optional<QString>& removingMemberTemplateId() const { return m_removingMemberTemplateId; }
    const std::optional<QString>& activeTemplateId() const { return m_activeTemplateId; }
    bool showErrorAlert() const { return m_showErrorAlert; }
    const QString& errorMessage() const { return m_errorMessage; }
    QString removeConfirmationMessage() const;

    void toggle(const QString& templateId);
    // Shares a private template first, then opens the friend picker.
    void openAddUser(const TaskTemplate& t);
    void closeFriendPicker();
    void askToStopSharing(const TaskTemplate& t);
    void confirmStopSharing();
    void cancelStopSharing();
    void askToRemove(const SharedProjectMember& member, const TaskTemplate& t);
    void confirmRemove();
    void cancelRemove();
    void stopSharing(const TaskTemplate& t);
    void removeMember(const QString& templateId, const QString& memberId);
    void closeErrorAlert();

signals:
    void changed();

private:
    friend struct TemplateShareManagementSteps;
    void fail(const QString& fallback);

    SharingScreenServices m_services;
    TemplatesStore* m_store = nullptr;
    std::shared_ptr<SharingStore> m_sharing;
    std::optional<QString> m_expandedTemplateId;
    std::optional<TaskTemplate> m_addingTemplate;
    std::optional<TaskTemplate> m_stopSharingTemplate;
    std::optional<QString> m_removingMemberTemplateId;
    std::optional<SharedProjectMember> m_removingMember;
    std::optional<QString> m_activeTemplateId;
    QString m_errorMessage;
    bool m_showErrorAlert = false;
};

} // namespace mk
