// The identity and the sentence every sharing service shares.
#include "sharing/ShareContext.h"

#include "cloud/docdb/Database.h"
#include "diagnostics/DiagnosticLog.h"
#include "platform/Clock.h"
#include "platform/TextUtil.h"
#include "store/AuthAccess.h"
#include "store/DataIdentity.h"
#include "store/StorePaths.h"

namespace mk {

// Answers who the user is and keeps the current error sentence, with fallbacks for parts of the
// backend that may be null. Without a database there is no uid, no id list and no address.
// Otherwise these are worked out anew at each call from the data identity and the signed-in
// account, so a change of account shows at once, and the two tests on friend requests build on
// them.
const QString ShareContext::notSignedInMessage = QStringLiteral(
    "You're not signed in yet. Give it a moment and try again.");

ShareContext::ShareContext(ShareBackend backend, QObject* parent) : QObject(parent), m_s(std::move(backend))
{
    // The lambda asks for the uid at each use, so the paths follow a sign-in or sign-out. Without
    // a database m_paths stays null and paths() must not be called; an empty effectiveUid() covers
    // that case for callers that check it first.
    if (m_s.db)
        m_paths = std::make_unique<StorePaths>(*m_s.db, [this] { return effectiveUid(); });
}

// Defined here because the header only declares StorePaths, and unique_ptr needs the full type to
// delete it.
ShareContext::~ShareContext() = default;

// The sentence is stored before the signal goes out, so a slot reads the new one. Setting the same
// sentence again emits nothing.
void ShareContext::setShareError(std::optional<QString> sentence)
{
    if (m_shareError == sentence)
        return;
    m_shareError = std::move(sentence);
    emit shareErrorChanged();
}

DataIdentity& ShareContext::identity() const
{
    return m_s.identity ? *m_s.identity : DataIdentity::shared();
}

DiagnosticLog& ShareContext::log() const
{
    return m_s.log ? *m_s.log : DiagnosticLog::shared();
}

const Clock& ShareContext::clock() const
{
    return Clock::orSystem(m_s.clock);
}

void ShareContext::warn(const QString& message, const docdb::Error& error) const
{
    log().add(DiagnosticLog::Level::Warn, QStringLiteral("sync"), message,
              LoggedError{QStringLiteral("mk::docdb::Error"), error.message});
}

void ShareContext::warn(const QString& message) const
{
    log().add(DiagnosticLog::Level::Warn, QStringLiteral("sync"), message);
}

void ShareContext::warnAuth(const QString& message, const QString& error) const
{
    if (error.isEmpty())
        log().add(DiagnosticLog::Level::Warn, QStringLiteral("auth"), message);
    else
        log().add(DiagnosticLog::Level::Warn, QStringLiteral("auth"), message,
                  LoggedError{QStringLiteral("mk::auth::AuthError"), error});
}

void ShareContext::info(const QString& message) const
{
    log().add(DiagnosticLog::Level::Info, QStringLiteral("sync"), message);
}

// The data uid wins over the account's own uid, and an empty string counts as none: with data uid
// "" and account uid "abc" the answer is "abc".
std::optional<QString> ShareContext::effectiveUid() const
{
    if (!m_s.db)
        return std::nullopt;
    if (const auto& uid = identity().effectiveDataUid(); uid && !uid->isEmpty())
        return QString(*uid);
    const auto user = m_s.auth ? m_s.auth->currentUser() : std::nullopt;
    if (user && !user->uid.isEmpty())
        return user->uid;
    return std::nullopt;
}

QStringList ShareContext::myUserIds() const
{
    if (!m_s.db)
        return {};
    QStringList ids = identity().allUserIds();
    if (!ids.isEmpty())
        return ids;
    if (const auto uid = effectiveUid())
        return {*uid};
    return {};
}

// The account's address is preferred; the identity's serves when the account has none. The result
// is trimmed and lowered, so " Ann " becomes "ann", and blanks alone give none.
std::optional<QString> ShareContext::currentEmail() const
{
    if (!m_s.db)
        return std::nullopt;
    const auto user = m_s.auth ? m_s.auth->currentUser() : std::nullopt;
    std::optional<QString> candidate = user && user->email ? user->email : identity().email();
    if (!candidate)
        return std::nullopt;
    const QString trimmed = TextUtil::trimmedWhitespacesAndNewlines(*candidate);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed.toLower();
}

// Two missing or blank addresses do not match, otherwise a request without an address would seem
// to belong to a user who has none.
bool ShareContext::emailsMatch(const std::optional<QString>& a, const std::optional<QString>& b)
{
    if (!a || !b)
        return false;
    const QString x = TextUtil::trimmedWhitespacesAndNewlines(*a);
    const QString y = TextUtil::trimmedWhitespacesAndNewlines(*b);
    return !x.isEmpty() && !y.isEmpty() && x.toLower() == y.toLower();
}

// The lists show a request found by the caller's address, so the address
// lets the caller answer it too: otherwise a request naming some other id
// beside the caller's address would stand in the lists for good. The sender
// never answers its own request, whatever address it carries.
bool ShareContext::isCurrentUserRecipient(const FriendRequest& request) const
{
    const QStringList mine = myUserIds();
    if (mine.contains(request.toUserId))
        return true;
    if (mine.contains(request.fromUserId))
        return false;
    return emailsMatch(request.toEmail, currentEmail());
}

// The address counts only when the request names no sender id; a filled id that is not the
// caller's settles it.
bool ShareContext::isCurrentUserSender(const FriendRequest& request) const
{
    if (myUserIds().contains(request.fromUserId))
        return true;
    return request.fromUserId.isEmpty() && emailsMatch(request.fromEmail, currentEmail());
}

SharedProjectMember ShareContext::ownerMember(const QString& uid, const QString& name) const
{
    SharedProjectMember owner;
    owner.userId = uid;
    owner.displayName = name;
    const auto user = m_s.auth ? m_s.auth->currentUser() : std::nullopt;
    owner.email = user && user->email ? user->email : identity().email();
    owner.permissions = SharingPermissions::all();
    owner.isOwner = true;
    owner.joinedAt = clock().now();
    return owner;
}

} // namespace mk
