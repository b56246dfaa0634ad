#include "store/SettingsMirror.h"

#include "platform/Settings.h"
#include "store/ProfileSettingsFields.h"
#include "store/SettingsKeys.h"
#include "store/StoreContext.h"

namespace mk {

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
    namespace fields = profileSettingsFields;
    namespace keys = settingsKeys;
    const docdb::Map& data = r->data();
    if (const docdb::Value* v = data.value(fields::smartInputEnabled); v && v->asBool())
        m_context.settings.set(keys::smartInputEnabled, *v->asBool());
    if (const docdb::Value* v = data.value(fields::theme); v && v->asString())
        m_context.settings.set(keys::appTheme, *v->asString());
    if (const docdb::Value* v = data.value(fields::appearanceMode); v && v->asString()) {
        m_context.settings.set(keys::appearanceMode, *v->asString());
    } else if (const docdb::Value* dark = data.value(fields::darkMode); dark && dark->asBool()) {
        m_context.settings.set(keys::appearanceMode,
                               *dark->asBool() ? QStringLiteral("dark") : QStringLiteral("light"));
    }
    if (const docdb::Value* v = data.value(fields::autoRollOverdue); v && v->asBool())
        m_context.settings.set(keys::autoRollOverdue, *v->asBool());
    if (const docdb::Value* v = data.value(fields::upcomingDays); v && v->asInt())
        m_context.settings.set(keys::upcomingDays, *v->asInt());
}

} // namespace mk
