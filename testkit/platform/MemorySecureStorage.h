#pragma once

#include "platform/SecureStorage.h"

#include <map>
#include <utility>

namespace mk {

// Secrets held in memory for the life of the object; for tests.
class MemorySecureStorage final : public SecureStorage {
public:
    SecretResult get(const QString& service, const QString& account) override;
    SecretResult set(const QString& service, const QString& account, const QByteArray& secret) override;
    SecretResult remove(const QString& service, const QString& account) override;
    std::optional<QStringList> accounts(const QString& service) override;

private:
    std::map<std::pair<QString, QString>, QByteArray> m_items;
};

} // namespace mk
