#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace mk {

class Settings;

// Screens shared with the phone edition call a few phone-only interfaces;
// these stand-ins let them build unchanged and either do nothing or map the
// call onto the desktop's own feature (the window icon).

// The phone's navigation-bar title display modes; the desktop ignores them.
enum class NavigationBarTitleDisplayModeShim { automatic, inlineTitle, large };

// Returns the view unchanged.
template <typename View>
View* navigationBarTitleDisplayMode(View* view, NavigationBarTitleDisplayModeShim)
{
    return view;
}

// The phone's application object, reduced to its alternate icon, which the
// desktop shows as the window icon.
class UIApplication {
public:
    // The one instance, on the standard settings store; GUI thread only.
    static UIApplication& shared();
    explicit UIApplication(Settings& settings) : m_settings(settings) {}

    // The current icon in the phone's naming scheme; none for the app's own.
    std::optional<QString> alternateIconName() const;
    // Applies the named icon, or the app's own for an absent or unknown name.
    // The completion, when given, is called before returning, never with an
    // error.
    using Completion = std::function<void(const std::optional<QString>& error)>;
    void setAlternateIconName(const std::optional<QString>& name, const Completion& completion = {});

private:
    Settings& m_settings;
};

// The phone's device object: nothing on the desktop.
namespace UIDevice {
class Current {
public:
    Current() = default;
};
} // namespace UIDevice

// Keyboard notifications that nothing on the desktop posts.
namespace UIResponder {
const QString& keyboardWillShowNotification();
const QString& keyboardWillHideNotification();
} // namespace UIResponder

} // namespace mk
