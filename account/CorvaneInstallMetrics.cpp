#include "account/CorvaneInstallMetrics.h"

#include "account/CorvaneError.h"
#include "account/KeychainStorage.h"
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
{
    auto keychain = std::make_shared<KeychainStorage>(appSlug, std::nullopt, storage);
    {
        std::lock_guard guard(metricsLock());
        keychain->adoptLegacyItem(Keys::installID);
    }
    m_storage = std::move(keychain);
}

CorvaneInstallMetrics::CorvaneInstallMetrics(std::shared_ptr<CorvaneAccountDataStorage> storage)
    : m_storage(std::move(storage))
{
}

CorvaneInstallMetrics::Stored CorvaneInstallMetrics::readInstallIDLocked(QString* text) const
{
    const CorvaneAccountDataStorage::Read read = m_storage->read(Keys::installID);
    if (!read.data)
        return read.isMissing() ? Stored::Replaceable : Stored::Unreadable;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    *text = decoder.decode(*read.data);
    if (decoder.hasError() || text->isEmpty())
        return Stored::Replaceable;
    return Stored::Text;
}

QString CorvaneInstallMetrics::installID()
{
    return seedInstallID([] { return Uuid::random().toLowercaseString(); });
}

QString CorvaneInstallMetrics::seedInstallID(const std::function<QString()>& candidate)
{
    std::lock_guard guard(metricsLock());
    QString text;
    switch (readInstallIDLocked(&text)) {
    case Stored::Text: return text;
    case Stored::Unreadable: return candidate();
    case Stored::Replaceable: break;
    }
    const QString made = candidate();
    try {
        m_storage->setData(made.toUtf8(), Keys::installID);
    } catch (const CorvaneError&) {
        // The id still serves this run; the next run tries to store again.
    }
    return made;
}

bool CorvaneInstallMetrics::shouldFireFirstOpen()
{
    std::lock_guard guard(metricsLock());
    return !m_storage->getData(Keys::firstOpenFired).has_value();
}

bool CorvaneInstallMetrics::markFirstOpenFired()
{
    std::lock_guard guard(metricsLock());
    if (m_storage->getData(Keys::firstOpenFired))
        return true;
    try {
        m_storage->setData(QByteArrayLiteral("1"), Keys::firstOpenFired);
        return true;
    } catch (const CorvaneError&) {
        return false;
    }
}

} // namespace mk
