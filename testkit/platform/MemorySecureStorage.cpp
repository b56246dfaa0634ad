/*
 * Keeps secrets in a map keyed by the pair of service and account, so the same account name under
 * two services holds two separate secrets.
 */
#include "testkit/platform/MemorySecureStorage.h"

namespace mk {

SecretResult MemorySecureStorage::get(const QString& service, const QString& account)
{
    const auto it = m_items.find({service, account});
    if (it == m_items.end())
        return SecretResult::notFound();
    return SecretResult::ok(it->second);
}

SecretResult MemorySecureStorage::set(const QString& service, const QString& account, const QByteArray& secret)
{
    m_items.insert_or_assign({service, account}, secret);
    return SecretResult::ok();
}

SecretResult MemorySecureStorage::remove(const QString& service, const QString& account)
{
    // erase() returns how many entries went, 0 or 1, so a second removal reports notFound().
    return m_items.erase({service, account}) ? SecretResult::ok() : SecretResult::notFound();
}

std::optional<QStringList> MemorySecureStorage::accounts(const QString& service)
{
    // An unknown service gives an empty list, not nullopt.
    QStringList out;
    for (const auto& [key, value] : m_items)
        if (key.first == service)
            out.append(key.second);
    return out;
}

} // namespace mk
