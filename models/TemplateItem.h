#pragma once

#include "models/DocumentCodec.h"

#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace mk {

// One line of a template; stored only inside its template's document.
struct TemplateItem {
    QString id;
    QString title;
    qint64 sortOrder = 0;

    // Nothing without string "id" and "title".
    static std::optional<TemplateItem> from(const DocumentData& data);
    DocumentData toFirestoreData() const;

    nlohmann::json toJson() const;
    static TemplateItem fromJson(const nlohmann::json& json);

    friend bool operator==(const TemplateItem&, const TemplateItem&) = default;
};

} // namespace mk
