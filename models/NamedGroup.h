#pragma once

#include "models/DocumentCodec.h"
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
    bool contains(const std::optional<QString>& groupId) const
    {
        return groupId ? *groupId == id : id == defaultId;
    }

    // Nothing without string "id" and "name".
    static std::optional<NamedGroup> from(const DocumentData& data, const Clock& clock = Clock::system())
    {
        if (doc::isEmpty(data))
            return std::nullopt;
        auto id = doc::string(data, "id");
        auto name = doc::string(data, "name");
        if (!id || !name)
            return std::nullopt;
        const Timestamp now = clock.now();
        return NamedGroup{std::move(*id), std::move(*name), doc::integer(data, "sortOrder").value_or(0),
                          doc::timestamp(data, "createdAt").value_or(now),
                          doc::timestamp(data, "updatedAt").value_or(now)};
    }

    DocumentData toFirestoreData() const
    {
        DocumentData data;
        doc::put(data, "id", id);
        doc::put(data, "name", name);
        doc::put(data, "sortOrder", sortOrder);
        doc::put(data, "createdAt", createdAt);
        doc::put(data, "updatedAt", updatedAt);
        return data;
    }

    nlohmann::json toJson() const
    {
        using namespace jsoncodec;
        Json json = Json::object();
        put(json, "id", id);
        put(json, "name", name);
        put(json, "sortOrder", sortOrder);
        put(json, "createdAt", createdAt);
        put(json, "updatedAt", updatedAt);
        return json;
    }

    static NamedGroup fromJson(const nlohmann::json& json)
    {
        using namespace jsoncodec;
        requireObject(json);
        return NamedGroup{required<QString>(json, "id"), required<QString>(json, "name"),
                          required<qint64>(json, "sortOrder"), required<Timestamp>(json, "createdAt"),
                          required<Timestamp>(json, "updatedAt")};
    }

    friend bool operator==(const NamedGroup&, const NamedGroup&) = default;
};

} // namespace mk
