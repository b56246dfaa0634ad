#pragma once

#include "ui/sharing/FriendPickerSheet.h"

namespace mk {

// Adds one friend to a shared project, or to the shared Inbox, with all four
// permissions.
class FriendPickerView : public FriendPickerSheet {
    Q_OBJECT
public:
    FriendPickerView(SharingScreenServices services, QString projectId, const QStringList& existingMemberIds,
                     QWidget* parent = nullptr);

    const QString& projectId() const { return m_projectId; }

protected:
    QCoro::Task<bool> addMember(Friend f) override;

private:
    QString m_projectId;
};

} // namespace mk
