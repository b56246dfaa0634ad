#pragma once

#include <QString>
#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace mk {

class AlertPresenter;
class ConfirmationPresenter;
class FirestoreService;
class SheetPresenter;
class ShareService;

// What the sharing overviews and friend pickers borrow from the app. The
// store and the sharing service are required; a null presenter takes the
// real window-modal one.
struct SharingScreenServices {
    FirestoreService* store = nullptr;
    ShareService* share = nullptr;
    // The signed-in account's id: member lists leave it out, and a template
    // shared from the overview names it as the owner.
    std::optional<QString> accountUid;
    // The signed-in user's display name, if any.
    std::function<std::optional<QString>()> displayName;
    AlertPresenter* alerts = nullptr;
    ConfirmationPresenter* confirmations = nullptr;
    SheetPresenter* sheets = nullptr;
    // The add-friend sheet, which the friends screens provide; none: the
    // pickers' "Add New Friend" opens nothing.
    std::function<QDialog*(QWidget* parent)> makeAddFriend;
};

} // namespace mk
