/*
 * Maps the phone's icon calls onto the desktop's settings-based icon functions and supplies names
 * for its keyboard notifications.
 */
#include "ui/shell/PlatformShims.h"

#include "platform/Settings.h"
#include "ui/shell/AlternateIconName.h"

namespace mk {

UIApplication& UIApplication::shared()
{
    static UIApplication instance(Settings::standard());
    return instance;
}

std::optional<QString> UIApplication::alternateIconName() const
{
    // The qualifier selects the free function; without it the name would find this method instead.
    return mk::alternateIconName(m_settings);
}

void UIApplication::setAlternateIconName(const std::optional<QString>& name, const Completion& completion)
{
    mk::setAlternateIconName(m_settings, name);
    // An empty function must not be called, hence the check; the absent value means no error.
    if (completion)
        completion(std::nullopt);
}

namespace UIResponder {

const QString& keyboardWillShowNotification()
{
    static const QString name = QStringLiteral("marrowick.mac.noop.keyboardWillShow");
    return name;
}

const QString& keyboardWillHideNotification()
{
    static const QString name = QStringLiteral("marrowick.mac.noop.keyboardWillHide");
    return name;
}

} // namespace UIResponder

} // namespace mk
