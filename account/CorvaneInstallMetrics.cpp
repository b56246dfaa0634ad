#include "account/CorvaneInstallMetrics.h"

#include "account/CorvaneError.h"
#include "account/KeychainStorage.h"
#include "platform/Uuid.h"

#include <QStringDecoder>

#include <mutex>

namespace mk {

CorvaneInstallMetrics::CorvaneInstallMetrics(const QString& appSlug, SecureStorage& storage)
{
    auto keychain = std::make_shared<KeychainStorage>(appSlug, std::nullopt, storage);
    keychain->adoptLegacyItem(Keys::installID);
    m_storage = std::move(keychain);
}

CorvaneInstallMetrics::CorvaneInstallMetrics(std::shared_ptr<CorvaneAccountDataStorage> storage)
    : m_storage(std::move(storage))
{
}

CorvaneInstallMetrics::Stored CorvaneInstallMetrics::readInstallID(QString* text) const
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
    // The lock guards the id kept in memory only: the storage may wait on a
    // keyring, and whatever runs meanwhile may ask for the id too.
    {
        std::lock_guard guard(m_lock);
        if (m_installID)
            return *m_installID;
    }
    QString text;
    const Stored stored = readInstallID(&text);
    // Not kept: the storage may answer next time with the id it still has.
    if (stored == Stored::Unreadable)
        return candidate();
    const bool store = stored == Stored::Replaceable;
    if (store)
        text = candidate();
    {
        std::lock_guard guard(m_lock);
        // Another caller got there first: one id per run.
        if (m_installID)
            return *m_installID;
        m_installID = text;
    }
    if (store) {
        try {
            m_storage->setData(text.toUtf8(), Keys::installID);
        } catch (const CorvaneError&) {
            // The id still serves this run; the next run tries to store again.
        }
    }
    return text;
}

bool CorvaneInstallMetrics::shouldFireFirstOpen()
{
    return !m_storage->getData(Keys::firstOpenFired).has_value();
}

bool CorvaneInstallMetrics::markFirstOpenFired()
{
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
