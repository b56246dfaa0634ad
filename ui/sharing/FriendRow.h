#pragma once

#include "models/Friend.h"

#include "ui/sharing/PickerRow.h"

class QLabel;

namespace mk {

class BusySpinner;
class MemberAvatar;

// One friend in a friend picker: avatar, name, e-mail when there is one, and
// "plus.circle.fill", or a progress indicator while this friend is being
// added. The whole row is the button.
class FriendRow : public PickerRow {
    Q_OBJECT
public:
    FriendRow(const Friend& f, QWidget* parent = nullptr);

    void setFriend(const Friend& f);
    const Friend& friendRecord() const { return m_friend; }
    void setAdding(bool adding);
    bool isAdding() const { return m_adding; }
    void applyColors();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Friend m_friend;
    bool m_adding = false;
    MemberAvatar* m_avatar;
    QLabel* m_name;
    QLabel* m_email;
    QLabel* m_plus;
    BusySpinner* m_spinner;
};

} // namespace mk
