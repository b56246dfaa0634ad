#pragma once

#include "models/DocumentCodec.h"
#include "models/FieldTable.h"
#include "models/JsonCodec.h"
#include "platform/Clock.h"
#include "platform/Timestamp.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace mk {

// A named folder of projects or templates. Items name their folder by
// `groupId`; the built-in default folder is never stored, and an item filed
// under it carries no `groupId` at all. `Kind` supplies the default folder's
// name, so project and template folders stay distinct types.
template <typename Kind>
struct NamedGroup {
    QString id;
    QString name;
    qint64 sortOrder = 0;
    Timestamp createdAt;
    Timestamp updatedAt;

    static constexpr QLatin1StringView defaultId{"__default__"};

    // The built-in folder with the id "__default__", made on first use and
    // then the same value for the life of the process.
    static const NamedGroup& default_()
    {
        static const NamedGroup group = [] {
            const Timestamp now = Clock::system().now();
            return NamedGroup{QString(defaultId), QString(Kind::defaultName), 0, now, now};
        }();
        return group;
    }

    // The `groupId` to store for a chosen folder: none for the default folder.
    static std::optional<QString> storedGroupId(const QString& chosenGroupId)
    {
        if (chosenGroupId == defaultId)
            return std::nullopt;
        return chosenGroupId;
    }

    // Whether an item with this stored `groupId` is filed in this folder.
    bool contains(const std::optional<QString>& groupId) const { return groupId ? *groupId == id : id == defaultId; }

    // Nothing without string "id" and "name".
    static std::optional<NamedGroup> from(const DocumentData& data, const Clock& clock = Clock::system());
    DocumentData toFirestoreData() const;

    nlohmann::json toJson() const;
    static NamedGroup fromJson(const nlohmann::json& json);

    friend bool operator==(const NamedGroup&, const NamedGroup&) = default;
};

template <typename Kind>
inline constexpr auto namedGroupFields =
    fields::table<NamedGroup<Kind>>(fields::field("id", &NamedGroup<Kind>::id, fields::required),
                                    fields::field("name", &NamedGroup<Kind>::name, fields::required),
                                    fields::field("sortOrder", &NamedGroup<Kind>::sortOrder),
                                    fields::field("createdAt", &NamedGroup<Kind>::createdAt, fields::nowWhenMissing),
                                    fields::field("updatedAt", &NamedGroup<Kind>::updatedAt, fields::nowWhenMissing));

template <typename Kind>
std::optional<NamedGroup<Kind>> NamedGroup<Kind>::from(const DocumentData& data, const Clock& clock)
{
    return fields::fromDocument<namedGroupFields<Kind>>(data, clock);
}

template <typename Kind>
DocumentData NamedGroup<Kind>::toFirestoreData() const
{
    return fields::toDocument<namedGroupFields<Kind>>(*this);
}

template <typename Kind>
nlohmann::json NamedGroup<Kind>::toJson() const
{
    return fields::toJson<namedGroupFields<Kind>>(*this);
}

template <typename Kind>
NamedGroup<Kind> NamedGroup<Kind>::fromJson(const nlohmann::json& json)
{
    return fields::fromJson<namedGroupFields<Kind>>(json);
}

} // namespace mk
