#pragma once

#include "account/CorvaneJSON.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace mk {

// The key-to-bytes store the account client keeps its items in.
class CorvaneAccountDataStorage {
public:
    // Storage statuses carried by CorvaneError::keychainFailure, numbered as
    // the keychain numbers them so the texts match across platforms.
    static constexpr std::int32_t kStatusItemNotFound = -25300;
    static constexpr std::int32_t kStatusNotAvailable = -25291;

    // One read: the bytes, or the status that kept them (kStatusItemNotFound
    // when there is no item).
    struct Read {
        std::optional<QByteArray> data;
        std::int32_t status = 0;

        bool isMissing() const { return !data && status == kStatusItemNotFound; }
    };

    virtual ~CorvaneAccountDataStorage() = default;

    virtual Read read(const QString& key) = 0;
    // Replaces or adds the item; CorvaneError::keychainFailure on refusal.
    virtual void setData(const QByteArray& data, const QString& key) = 0;
    // Removes the item; a missing item and every failure are ignored.
    virtual void deleteData(const QString& key) = 0;

    // The bytes; nothing when the item is missing or cannot be read.
    std::optional<QByteArray> getData(const QString& key) { return read(key).data; }

    // The item decoded as T (T::fromJson); nothing when it is missing,
    // unreadable or does not decode. Never throws.
    template <typename T>
    std::optional<T> getJSON(const QString& key)
    {
        const std::optional<QByteArray> data = getData(key);
        if (!data)
            return std::nullopt;
        try {
            return T::fromJson(CorvaneJSON::parse(*data));
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    // Encodes with T::toJson and writes; throws what setData throws.
    template <typename T>
    void setJSON(const T& value, const QString& key)
    {
        setData(CorvaneJSON::serialize(value.toJson()), key);
    }
};

} // namespace mk
