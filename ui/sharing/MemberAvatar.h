#pragma once

#include "ui/components/InitialAvatar.h"

namespace mk {

// A member's initial, upper-cased, in bold on a faint accent disc; an empty
// name leaves the disc empty.
class MemberAvatar : public InitialAvatar {
    Q_OBJECT
public:
    MemberAvatar(const QString& name, int side, int letterPixelSize, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace mk
