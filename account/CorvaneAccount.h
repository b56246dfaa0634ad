#pragma once

#include "account/CorvaneAccountID.h"
#include "account/CorvaneProvider.h"

#include <QList>
#include <QString>
#include <nlohmann/json.hpp>

#include <optional>

namespace mk {

// The signed-in account as the identity server describes it.
struct CorvaneAccount {
    CorvaneAccountID corvaneAccountId;
    QString emailPrimary;
    std::optional<QList<CorvaneProvider>> providers;

    // Keys "corvane_account_id", "email_primary", "providers" (left out when
    // absent). Decoding throws JsonDecodingError.
    static CorvaneAccount fromJson(const nlohmann::json& value);
    nlohmann::json toJson() const;

    friend bool operator==(const CorvaneAccount&, const CorvaneAccount&) = default;
};

} // namespace mk
