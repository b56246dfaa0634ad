#pragma once

#include "ui/components/AlertPresenter.h"

namespace mk {

// What the user is told, once a launch, about the desktop keyring that keeps
// their sign-in.
namespace keyringNotices {

// The keyring stayed locked (its unlock prompt dismissed): the files serve
// until the app quits.
AlertRequest declined(QWidget* parent);

} // namespace keyringNotices

} // namespace mk
