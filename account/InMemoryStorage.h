/*
 * Keeps byte items by key in a hash, with one mutex held through each read, write and delete so
 * that several threads can share it.
 */
#pragma once

#include "account/CorvaneAccountDataStorage.h"

#include <QHash>

#include <mutex>

namespace mk {

// Items kept in memory only; nothing in the running application makes one.
class InMemoryStorage final : public CorvaneAccountDataStorage {
public:
    Read read(const QString& key) override
    {
        std::lock_guard guard(m_lock);
        const auto it = m_store.constFind(key);
        // A missing key is told by its status, so a stored empty value still reads as found, with
        // status 0.
        if (it == m_store.constEnd())
            return Read{std::nullopt, kStatusItemNotFound};
        return Read{*it, 0};
    }
    void setData(const QByteArray& data, const QString& key) override
    {
        std::lock_guard guard(m_lock);
        m_store.insert(key, data);
    }
    void deleteData(const QString& key) override
    {
        std::lock_guard guard(m_lock);
        m_store.remove(key);
    }

private:
    std::mutex m_lock;
    QHash<QString, QByteArray> m_store;
};

} // namespace mk
