#pragma once

#include "models/DocumentCodec.h"
#include "platform/Clock.h"
#include "platform/Timestamp.h"

#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace mk {

// A titled free text, in no project (the Notes screen) or in one project.
struct MKNote {
    QString id;
    QString title;
    QString body;
    std::optional<QString> projectId;
    Timestamp createdAt;
    Timestamp updatedAt;
    std::optional<QString> createdBy;
    qint64 sortOrder = 0;

    // Nothing without string "id" and "title"; a missing body is empty.
    static std::optional<MKNote> from(const DocumentData& data, const Clock& clock = Clock::system());
    DocumentData toFirestoreData() const;

    nlohmann::json toJson() const;
    static MKNote fromJson(const nlohmann::json& json);

    friend bool operator==(const MKNote&, const MKNote&) = default;
};

} // namespace mk
