#pragma once

#include <QHashFunctions>
#include <QString>
#include <memory>
#include <unordered_map>

namespace mk {

// Most ICU service objects (formatters, pattern generators, break iterators,
// collators with their settings) cost far more to build than to use, and may
// not be used by two threads at once. A thread_local PerThreadCache keeps one
// of each per thread, keyed by everything that shapes it. The bound only
// guards against a caller that asks for endless distinct keys.
template <typename T>
class PerThreadCache {
public:
    // The item for `key`, made by `make()` (returning std::unique_ptr<T>,
    // possibly empty) the first time; nullptr when it could not be made.
    template <typename Make>
    T* get(const QString& key, Make&& make)
    {
        if (auto it = m_items.find(key); it != m_items.end())
            return it->second.get();
        std::unique_ptr<T> item = make();
        if (!item)
            return nullptr;
        if (m_items.size() >= kMaxItems)
            m_items.clear();
        return m_items.emplace(key, std::move(item)).first->second.get();
    }

private:
    struct Hash {
        size_t operator()(const QString& s) const noexcept { return qHash(s); }
    };
    static constexpr size_t kMaxItems = 64;
    std::unordered_map<QString, std::unique_ptr<T>, Hash> m_items;
};

} // namespace mk
