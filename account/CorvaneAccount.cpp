/*
 * Reads and writes the account as JSON, strictly: one bad provider entry rejects the whole account
 * instead of being skipped.
 */
#include "account/CorvaneAccount.h"

#include "account/CorvaneJSON.h"

namespace mk {

CorvaneAccount CorvaneAccount::fromJson(const nlohmann::json& value)
{
    const nlohmann::json& o = CorvaneJSON::object(value, "account");
    CorvaneAccount account;
    account.corvaneAccountId.raw = CorvaneJSON::requiredString(o, "corvane_account_id");
    account.emailPrimary = CorvaneJSON::requiredString(o, "email_primary");
    const auto it = o.find("providers");
    // Missing and null both leave providers empty, while [] gives a list with no entries. toJson
    // keeps that difference by writing [] for the latter and no key for the former.
    if (it != o.end() && !it->is_null()) {
        if (!it->is_array())
            throw JsonDecodingError("providers must be a list");
        QList<CorvaneProvider> list;
        for (const nlohmann::json& item : *it) {
            // Tested before get_ref, which would otherwise throw nlohmann's own type error in
            // place of JsonDecodingError.
            if (!item.is_string())
                throw JsonDecodingError("a provider must be a string");
            const auto provider = CorvaneProviders::fromRawValue(
                QString::fromStdString(item.get_ref<const std::string&>()));
            if (!provider)
                throw JsonDecodingError("unknown provider");
            list.append(*provider);
        }
        // Order and duplicates stay as received.
        account.providers = std::move(list);
    }
    return account;
}

nlohmann::json CorvaneAccount::toJson() const
{
    nlohmann::json o = nlohmann::json::object();
    o["corvane_account_id"] = corvaneAccountId.raw.toStdString();
    o["email_primary"] = emailPrimary.toStdString();
    if (providers) {
        nlohmann::json list = nlohmann::json::array();
        for (CorvaneProvider p : *providers)
            list.push_back(CorvaneProviders::rawValue(p).toStdString());
        o["providers"] = std::move(list);
    }
    return o;
}

} // namespace mk
