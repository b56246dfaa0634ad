#pragma once

#include "models/DocumentCodec.h"
#include "platform/Clock.h"
#include "platform/Timestamp.h"

#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace mk {

// A named folder of templates, the twin of the project group. A template
// filed under the built-in default group carries no `groupId`.
struct TemplateGroup {
    QString id;
    QString name;
    qint64 sortOrder = 0;
    Timestamp createdAt;
    Timestamp updatedAt;

    static constexpr QLatin1StringView defaultId{"__default__"};

    // The built-in group "Templates" with the id "__default__", made on first use
    // and then the same value for the life of the process.
    static const TemplateGroup& default_();

    // The `groupId` to store for a chosen group: none for the default group.
    static std::optional<QString> storedGroupId(const QString& chosenGroupId);
    // Whether an item with this stored `groupId` is filed in this group.
    bool contains(const std::optional<QString>& groupId) const;

    // Nothing without string "id" and "name".
    static std::optional<TemplateGroup> from(const DocumentData& data, const Clock& clock = Clock::system());
    DocumentData toFirestoreData() const;

    nlohmann::json toJson() const;
    static TemplateGroup fromJson(const nlohmann::json& json);

    friend bool operator==(const TemplateGroup&, const TemplateGroup&) = default;
};

} // namespace mk
