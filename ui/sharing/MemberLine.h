#pragma once

#include "models/SharedProjectMember.h"

#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace mk {

class MemberAvatar;

// A member's avatar, name and e-mail in a row with 12 px between its parts;
// the owner of the line adds its own controls at the trailing end.
class MemberLine : public QWidget {
    Q_OBJECT
public:
    // `emptyEmailShown`: an e-mail that is present but empty still takes
    // its line.
    MemberLine(const SharedProjectMember& member, bool emptyEmailShown, QWidget* parent = nullptr);

    void setMember(const SharedProjectMember& member);
    QHBoxLayout* trailing() const { return m_trailing; }
    MemberAvatar* avatar() const { return m_avatar; }
    QLabel* nameLabel() const { return m_name; }
    QLabel* emailLabel() const { return m_email; }
    void applyColors();

private:
    bool m_emptyEmailShown;
    MemberAvatar* m_avatar;
    QLabel* m_name;
    QLabel* m_email;
    QHBoxLayout* m_trailing;
};

} // namespace mk
