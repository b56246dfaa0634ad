#include "account/CorvaneInstallMetrics.h"

#include "account/CorvaneError.h"
#include "platform/Uuid.h"

#include <QStringDecoder>

#include <mutex>

namespace mk {

namespace {

std::mutex& metricsLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

CorvaneInstallMetrics::CorvaneInstallMetrics(const QString& appSlug, SecureStorage& storage)
    : m_storage(appSlug, std::nullopt, storage)
{
}

std::optional<QString> CorvaneInstallMetrics::readInstallIDLocked() const
{
    const auto data = m_storage.getData(Keys::installID);
    if (!data)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(*data);
    if (decoder.hasError() || text.isEmpty())
        return std::nullopt;
    return text;
}

QString CorvaneInstallMetrics::installID()
{
    std::lock_guard guard(metricsLock());
    if (auto stored = readInstallIDLocked())
        return *stored;
    const QString made = Uuid::random().toLowercaseString();
    try {
        m_storage.setData(made.toUtf8(), Keys::installID);
    } catch (const CorvaneError&) {
        // The id still serves this run; the next run tries to store again.
    }
    return made;
}

bool CorvaneInstallMetrics::shouldFireFirstOpen()
{
    std::lock_guard guard(metricsLock());
    return !m_storage.getData(Keys::firstOpenFired).has_value();
}

bool CorvaneInstallMetrics::markFirstOpenFired()
{
    std::lock_guard guard(metricsLock());
    if (m_storage.getData(Keys::firstOpenFired))
        return true;
    try {
        m_storage.setData(QByteArrayLiteral("1"), Keys::firstOpenFired);
        return true;
    } catch (const CorvaneError&) {
        return false;
    }
}

std::optional<QString> CorvaneInstallMetrics::storedInstallID()
{
    std::lock_guard guard(metricsLock());
    return readInstallIDLocked();
}

void CorvaneInstallMetrics::storeInstallID(const QString& id)
{
    std::lock_guard guard(metricsLock());
    try {
        m_storage.setData(id.toUtf8(), Keys::installID);
    } catch (const CorvaneError&) {
    }
}

} // namespace mk
