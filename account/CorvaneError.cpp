#include "account/CorvaneError.h"

namespace mk {

CorvaneError::CorvaneError(Kind kind, QString status) : m_kind(kind), m_status(std::move(status))
{
    m_what = description().toUtf8();
}

QString CorvaneError::description() const
{
    switch (m_kind) {
    case Kind::KeychainFailure: return QStringLiteral("Keychain error: %1").arg(m_status);
    }
    return {};
}

} // namespace mk
