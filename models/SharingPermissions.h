#pragma once

#include "models/DocumentCodec.h"

#include <QString>
#include <nlohmann/json_fwd.hpp>

namespace mk {

// What one member may do in a shared project, shared Inbox or shared template.
// The store enforces the flags; this record only carries them.
struct SharingPermissions {
    bool canView = true;
    bool canAdd = false;
    bool canEdit = false;
    bool canComplete = false;

    static constexpr SharingPermissions all() { return {true, true, true, true}; }
    static constexpr SharingPermissions viewOnly() { return {true, false, false, false}; }

    // Never fails: a missing or mistyped flag gives view on, the others off.
    static SharingPermissions from(const DocumentData& data);
    DocumentData toFirestoreData() const;
    // The flags of an older single role string; compared exactly, and any
    // string outside the table grants everything, as older clients did.
    static SharingPermissions migrateRoleToPermissions(const QString& role);

    nlohmann::json toJson() const;
    static SharingPermissions fromJson(const nlohmann::json& json);

    friend bool operator==(const SharingPermissions&, const SharingPermissions&) = default;
};

} // namespace mk
