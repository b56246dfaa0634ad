/*
 * Supplies the base sheet with the project picker's texts and with the add itself, which goes
 * through the base's sharing store.
 */
#include "ui/sharing/FriendPickerView.h"

#include "ui/sharing/SharingStore.h"

namespace mk {

// The three texts must follow the field order of Texts: prefix, everyone added, add failed.
// Turning the list into a set drops duplicate ids.
FriendPickerView::FriendPickerView(SharingScreenServices services, QString projectId,
                                   const QStringList& existingMemberIds, QWidget* parent)
    : FriendPickerSheet(std::move(services), QSet<QString>(existingMemberIds.begin(), existingMemberIds.end()),
                        {QStringLiteral("friendPicker_button_"), QStringLiteral("All friends are already members"),
                         QStringLiteral("Failed to add member")},
                        parent),
      m_projectId(std::move(projectId))
{
    setObjectName(QStringLiteral("friendPicker"));
}

QCoro::Task<bool> FriendPickerView::addMember(Friend f)
{
    return sharing().addMemberToProject(m_projectId, f.userId, f.displayName, f.email, SharingPermissions::all());
}

} // namespace mk
