#pragma once

#include "cloud/docdb/DocumentSnapshot.h"
#include "store/ListenerSet.h"

namespace mk {

class StoreContext;

// Mirrors the user's synced settings document into the local settings, key
// by key, taking only values of the expected type.
class SettingsMirror {
public:
    explicit SettingsMirror(StoreContext& context);

    void attach();
    void detach();

    void apply(const docdb::Result<docdb::DocumentSnapshot>& r);

private:
    StoreContext& m_context;
    ListenerSet m_listeners;
};

} // namespace mk
