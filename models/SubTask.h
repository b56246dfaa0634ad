#pragma once

#include "models/DocumentCodec.h"

#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace mk {

// One checklist item; stored only inside its task's document.
struct SubTask {
    QString id;
    QString title;
    bool isCompleted = false;

    // Nothing when the map lacks a string `id` or `title`.
    static std::optional<SubTask> from(const DocumentData& data);
    DocumentData toFirestoreData() const;

    nlohmann::json toJson() const;
    static SubTask fromJson(const nlohmann::json& json);

    friend bool operator==(const SubTask&, const SubTask&) = default;
};

} // namespace mk
