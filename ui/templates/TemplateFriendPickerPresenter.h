#pragma once

#include "models/TaskTemplate.h"

#include <QSet>
#include <QString>
#include <functional>

class QWidget;

namespace mk {

// Opens the friend picker of a shared template, given the ids of everyone
// already in it. The sharing screens provide the real picker; until one is
// connected the editor opens none.
class TemplateFriendPickerPresenter {
public:
    virtual ~TemplateFriendPickerPresenter() = default;
    // `closed` runs once when the picker goes away, however it closes.
    virtual void presentPicker(const TaskTemplate& t, const QSet<QString>& existingMemberIds, QWidget* window,
                               std::function<void()> closed) = 0;
};

} // namespace mk
