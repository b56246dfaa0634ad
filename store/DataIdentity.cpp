#include "store/DataIdentity.h"

#include "diagnostics/DiagnosticLog.h"
#include "diagnostics/LoggedError.h"
#include "store/AuthAccess.h"

namespace mk {

namespace {

std::optional<QString> nonEmptyStringClaim(const docdb::Map& claims, const char* key)
{
    const docdb::Value* v = claims.value(QString::fromLatin1(key));
    const QString* s = v ? v->asString() : nullptr;
    if (!s || s->isEmpty())
        return std::nullopt;
    return *s;
}

} // namespace

DataIdentity::DataIdentity(AuthAccess* auth, DiagnosticLog* log) : m_auth(auth), m_log(log) {}

DataIdentity& DataIdentity::shared()
{
    static DataIdentity identity;
    return identity;
}

DiagnosticLog& DataIdentity::log() const
{
    return m_log ? *m_log : DiagnosticLog::shared();
}

// Every co_return below copies the field explicitly: GCC 12 moves from a
// member named in a co_return, which would empty the stored value.
QCoro::Task<std::optional<QString>> DataIdentity::resolve(bool forcingRefresh)
{
    const auto user = m_auth ? m_auth->currentUser() : std::nullopt;
    if (!user) {
        m_effectiveDataUid.reset();
        m_resolvedForUid.reset();
        co_return std::nullopt;
    }
    const QString uid = user->uid;
    AuthAccess* auth = m_auth;
    const auto token = co_await auth->idTokenResult(forcingRefresh);
    const auto now = m_auth ? m_auth->currentUser() : std::nullopt;
    const bool sameUser = now && now->uid == uid;

    if (token.ok()) {
        // A result for a user who is no longer signed in is dropped.
        if (!sameUser)
            co_return std::optional<QString>(m_effectiveDataUid);
        m_effectiveDataUid = nonEmptyStringClaim(token->claims, "legacy_uid").value_or(uid);
        m_resolvedForUid = uid;
        if (auto email = nonEmptyStringClaim(token->claims, "email"))
            m_email = std::move(email);
        co_return std::optional<QString>(m_effectiveDataUid);
    }

    const LoggedError error{QStringLiteral("mk::auth::AuthError"), token.error().toString()};
    if (sameUser && m_resolvedForUid == uid && m_effectiveDataUid) {
        // The tree was settled by an earlier token of this very user; moving
        // to the account-id tree now would show (and write) the wrong data.
        log().add(DiagnosticLog::Level::Warn, QStringLiteral("auth"),
                  QStringLiteral("legacy_uid resolve failed; keeping the resolved data tree"), error);
        co_return std::optional<QString>(m_effectiveDataUid);
    }
    log().add(DiagnosticLog::Level::Warn, QStringLiteral("auth"),
              QStringLiteral("legacy_uid resolve failed; falling back to ca_id tree"), error);
    if (sameUser)
        m_effectiveDataUid = uid;
    co_return std::optional<QString>(m_effectiveDataUid);
}

QStringList DataIdentity::allUserIds() const
{
    const auto user = m_auth ? m_auth->currentUser() : std::nullopt;
    if (!user)
        return m_effectiveDataUid ? QStringList{*m_effectiveDataUid} : QStringList{};
    QStringList ids{user->uid};
    if (m_effectiveDataUid && !m_effectiveDataUid->isEmpty() && *m_effectiveDataUid != user->uid)
        ids.append(*m_effectiveDataUid);
    return ids;
}

void DataIdentity::clear()
{
    m_effectiveDataUid.reset();
    m_email.reset();
    m_resolvedForUid.reset();
}

} // namespace mk
