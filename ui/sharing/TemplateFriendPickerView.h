#pragma once

#include "models/SharingPermissions.h"
#include "models/TaskTemplate.h"
#include "ui/sharing/FriendPickerSheet.h"

namespace mk {

class PermissionLevelRow;

// Adds one friend to a shared template at the level chosen above the list,
// "Full Access" unless the user picks "Read Only".
class TemplateFriendPickerView : public FriendPickerSheet {
    Q_OBJECT
public:
    enum class TemplatePermissionLevel { full, readOnly };
    static const QList<TemplatePermissionLevel>& allCases();
    static QString rawValue(TemplatePermissionLevel level);
    // Exactly the two raw values, else none.
    static std::optional<TemplatePermissionLevel> level(const QString& rawValue);
    static SharingPermissions permissions(TemplatePermissionLevel level);

    TemplateFriendPickerView(SharingScreenServices services, TaskTemplate t, QSet<QString> existingMemberIds,
                             QWidget* parent = nullptr);

    TemplatePermissionLevel selectedPermission() const { return m_selected; }
    void setSelectedPermission(TemplatePermissionLevel level);
    const TaskTemplate& templateRecord() const { return m_template; }

protected:
    QCoro::Task<bool> addMember(Friend f) override;
    void applyColors() override;

private:
    TaskTemplate m_template;
    TemplatePermissionLevel m_selected = TemplatePermissionLevel::full;
    QList<PermissionLevelRow*> m_levels;
};

} // namespace mk
