/*
 * Copies the fields of the user's settings document into the local settings each time its listener
 * delivers. attach() adds the listener, apply() walks the table of known keys, and copyField()
 * writes a key only when the field has that key's type. A failed, absent or empty delivery leaves
 * the local settings as they are.
 */
#include "store/SettingsMirror.h"

#include "models/SettingsKeys.h"
#include "platform/Settings.h"
#include "store/StoreContext.h"

#include <type_traits>

namespace mk {

namespace {

// The field's value when it has the setting's type; a field of another type
// changes nothing.
template <class T>
std::optional<T> fieldValue(const docdb::Value& v)
{
    if constexpr (std::is_same_v<T, bool>)
        return v.asBool() ? std::optional<T>(*v.asBool()) : std::nullopt;
    else if constexpr (std::is_same_v<T, qint64>)
        return v.asInt() ? std::optional<T>(*v.asInt()) : std::nullopt;
    else if constexpr (std::is_same_v<T, QString>)
        return v.asString() ? std::optional<T>(*v.asString()) : std::nullopt;
    else
        return std::nullopt;
}

template <class T>
void copyField(Settings& settings, const docdb::Map& data, const SettingKey<T>& key)
{
    if (key.sync == SettingSync::LocalOnly)
        return;
    // A field that is absent or of another type falls through to the fallback below instead of
    // ending here.
    if (const docdb::Value* v = data.value(key.profileField)) {
        if (const std::optional<T> value = fieldValue<T>(*v)) {
            settings.set(key, *value);
            return;
        }
    }
    if constexpr (std::is_same_v<T, QString>) {
        // The appearance mode alone has a fallback: the dark mode boolean, true giving "dark" and
        // false "light". The key is recognised by its address, so callers must pass the
        // settingsKeys object itself; a copy would not match.
        if (&key != &settingsKeys::appearanceMode)
            return;
        if (const docdb::Value* dark = data.value(settingsKeys::profileDarkModeField); dark && dark->asBool())
            settings.set(key, *dark->asBool() ? QStringLiteral("dark") : QStringLiteral("light"));
    }
}

} // namespace

SettingsMirror::SettingsMirror(StoreContext& context) : m_context(context) {}

void SettingsMirror::attach()
{
    using DR = docdb::Result<docdb::DocumentSnapshot>;
    m_listeners.add(m_context.paths.profileSettings()->addSnapshotListener(
        m_context.whileCurrent([this](const DR& r) { apply(r); })));
}

void SettingsMirror::detach()
{
    m_listeners.removeAll();
}

void SettingsMirror::apply(const docdb::Result<docdb::DocumentSnapshot>& r)
{
    if (!r.ok()) {
        m_context.logError(QStringLiteral("settings_listener_error"), r.error());
        return;
    }
    if (!r->exists() || r->data().empty())
        return;
    const docdb::Map& data = r->data();
    for (const settingsKeys::AnyKey& key : settingsKeys::all())
        std::visit([&](const auto* k) { copyField(m_context.settings, data, *k); }, key);
}

} // namespace mk
