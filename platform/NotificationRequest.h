#pragma once

#include "platform/CalendarTrigger.h"

#include <QString>

namespace mk {

struct NotificationRequest {
    QString identifier; // adding another request with the same one replaces it
    QString title;
    QString body;
    bool sound = true; // the desktop's default notification sound
    CalendarTrigger trigger;

    friend bool operator==(const NotificationRequest&, const NotificationRequest&) = default;
};

enum class NotificationAuthorization { NotDetermined, Denied, Authorized };

struct NotificationError {
    QString message;
};

struct NotificationAuthorizationResult {
    bool granted = false;
    std::optional<NotificationError> error;
};

} // namespace mk
