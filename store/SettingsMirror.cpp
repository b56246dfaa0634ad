#include "store/SettingsMirror.h"

#include "platform/Settings.h"
#include "store/SettingsKeys.h"
#include "store/StoreContext.h"

namespace mk {

SettingsMirror::SettingsMirror(StoreContext& context) : m_context(context) {}

void SettingsMirror::attach()
{
    using DR = docdb::Result<docdb::DocumentSnapshot>;
    m_listeners.add(m_context.paths.userDoc(QStringLiteral("settings"))
                        ->addSnapshotListener(m_context.whileCurrent([this](const DR& r) { apply(r); })));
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
    auto field = [&](const char* key) { return data.value(QString::fromLatin1(key)); };
    if (const docdb::Value* v = field("smartInputEnabled"); v && v->asBool())
        m_context.settings.set(settingsKeys::smartInputEnabled, *v->asBool());
    if (const docdb::Value* v = field("theme"); v && v->asString())
        m_context.settings.set(settingsKeys::appTheme, *v->asString());
    if (const docdb::Value* v = field("appearanceMode"); v && v->asString()) {
        m_context.settings.set(settingsKeys::appearanceMode, *v->asString());
    } else if (const docdb::Value* dark = field("darkMode"); dark && dark->asBool()) {
        m_context.settings.set(settingsKeys::appearanceMode, *dark->asBool() ? QStringLiteral("dark") : QStringLiteral("light"));
    }
    if (const docdb::Value* v = field("autoRollOverdue"); v && v->asBool())
        m_context.settings.set(QStringLiteral("autoRollOverdue"), *v->asBool());
    if (const docdb::Value* v = field("upcomingDays"); v && v->asInt())
        m_context.settings.set(settingsKeys::upcomingDays, *v->asInt());
}

} // namespace mk
