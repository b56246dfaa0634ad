#pragma once

#include "cloud/docdb/ListenerRegistration.h"

#include <QList>
#include <QMap>
#include <QString>

namespace mk {

// The live listeners one part of the store owns; all of them stop together
// when the listen cycle ends.
class ListenerSet {
public:
    ListenerSet() = default;
    ListenerSet(const ListenerSet&) = delete;
    ListenerSet& operator=(const ListenerSet&) = delete;
    ~ListenerSet() { removeAll(); }

    void add(docdb::ListenerRegistration registration) { m_registrations.append(std::move(registration)); }
    void removeAll()
    {
        for (docdb::ListenerRegistration& r : m_registrations)
            r.remove();
        m_registrations.clear();
    }

private:
    QList<docdb::ListenerRegistration> m_registrations;
};

// Listeners kept by a key (a project's or a shared template's id).
class KeyedListeners {
public:
    KeyedListeners() = default;
    KeyedListeners(const KeyedListeners&) = delete;
    KeyedListeners& operator=(const KeyedListeners&) = delete;
    ~KeyedListeners() { removeAll(); }

    bool contains(const QString& key) const { return m_byKey.contains(key); }
    void insert(const QString& key, docdb::ListenerRegistration registration)
    {
        m_byKey.insert(key, std::move(registration));
    }
    // Whether there was one.
    bool remove(const QString& key)
    {
        auto it = m_byKey.find(key);
        if (it == m_byKey.end())
            return false;
        it->remove();
        m_byKey.erase(it);
        return true;
    }
    // Removes every listener whose key `keep` refuses, handing each key to `dropped`.
    template <typename Keep, typename Dropped>
    void prune(Keep keep, Dropped dropped)
    {
        for (auto it = m_byKey.begin(); it != m_byKey.end();) {
            if (keep(it.key())) {
                ++it;
                continue;
            }
            it->remove();
            const QString key = it.key();
            it = m_byKey.erase(it);
            dropped(key);
        }
    }
    void removeAll()
    {
        for (docdb::ListenerRegistration& r : m_byKey)
            r.remove();
        m_byKey.clear();
    }

private:
    QMap<QString, docdb::ListenerRegistration> m_byKey;
};

} // namespace mk
