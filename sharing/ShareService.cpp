// The service's frame and the identity helpers every operation shares.
#include "sharing/ShareService.h"

#include "cloud/docdb/Database.h"
#include "cloud/docdb/DocumentReference.h"
#include "diagnostics/DiagnosticLog.h"
#include "platform/Clock.h"
#include "platform/Crypto.h"
#include "platform/TextUtil.h"
#include "store/AuthAccess.h"
#include "store/DataIdentity.h"
#include "store/StorePaths.h"

#include <QPointer>

namespace mk {

const QString ShareService::notSignedInMessage = QStringLiteral(
    "You're not signed in yet. Give it a moment and try again.");
const QString ShareService::noEmailMessage = QStringLiteral(
    "We couldn't confirm your account email yet. Reopen Marrowick (or sign out and back in) and try again.");
const QString ShareService::selfByEmailMessage = QStringLiteral("You can't add yourself as a friend.");
const QString ShareService::noAccountMessage = QStringLiteral(
    "No account found for that email. They may have signed up differently \u2014 try their friend code instead.");
const QString ShareService::invalidCodeMessage = QStringLiteral(
    "Invalid friend code. Double-check the code and try again.");
const QString ShareService::ownCodeMessage = QStringLiteral("That's your own friend code.");
const QString ShareService::requestsOffMessage = QStringLiteral("This user has turned off friend requests.");
const QString ShareService::alreadyFriendsMessage = QStringLiteral("You're already friends with this person.");
const QString ShareService::alreadyPendingMessage = QStringLiteral("A friend request is already pending.");
const QString ShareService::notProjectOwnerMessage = QStringLiteral("Only the project owner can share it.");
const QString ShareService::ownerCannotBeRemovedMessage = QStringLiteral("The project owner cannot be removed");
const QString ShareService::noLongerPendingMessage = QStringLiteral("This request is no longer pending.");

ShareService::ShareService(Services services, QObject* parent) : QObject(parent), m_s(std::move(services))
{
    if (m_s.db)
        m_paths = std::make_unique<StorePaths>(*m_s.db, [this] { return effectiveUid(); });
}

ShareService::ShareService(QObject* parent) : QObject(parent) {}

ShareService::~ShareService() = default;

void ShareService::setShareError(std::optional<QString> sentence)
{
    if (m_shareError == sentence)
        return;
    m_shareError = std::move(sentence);
    emit shareErrorChanged();
}

DataIdentity& ShareService::identity() const
{
    return m_s.identity ? *m_s.identity : DataIdentity::shared();
}

DiagnosticLog& ShareService::log() const
{
    return m_s.log ? *m_s.log : DiagnosticLog::shared();
}

const Clock& ShareService::clock() const
{
    return Clock::orSystem(m_s.clock);
}

void ShareService::warn(const QString& message, const docdb::Error& error) const
{
    log().add(DiagnosticLog::Level::Warn, QStringLiteral("sync"), message,
              LoggedError{QStringLiteral("mk::docdb::Error"), error.message});
}

void ShareService::warn(const QString& message) const
{
    log().add(DiagnosticLog::Level::Warn, QStringLiteral("sync"), message);
}

void ShareService::warnAuth(const QString& message, const QString& error) const
{
    if (error.isEmpty())
        log().add(DiagnosticLog::Level::Warn, QStringLiteral("auth"), message);
    else
        log().add(DiagnosticLog::Level::Warn, QStringLiteral("auth"), message,
                  LoggedError{QStringLiteral("mk::auth::AuthError"), error});
}

void ShareService::info(const QString& message) const
{
    log().add(DiagnosticLog::Level::Info, QStringLiteral("sync"), message);
}

std::optional<QString> ShareService::effectiveUid() const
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

QStringList ShareService::myUserIds() const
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

std::optional<QString> ShareService::currentEmail() const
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

QCoro::Task<std::optional<QString>> ShareService::resolvedCurrentUserEmail()
{
    if (auto email = currentEmail())
        co_return email;
    if (!m_s.db)
        co_return std::nullopt;
    QPointer<ShareService> self(this);
    QCoro::Task<std::optional<QString>> resolving = identity().resolve(true);
    co_await std::move(resolving);
    if (!self)
        co_return std::nullopt;
    co_return currentEmail();
}

bool ShareService::emailsMatch(const std::optional<QString>& a, const std::optional<QString>& b)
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
bool ShareService::isCurrentUserRecipient(const FriendRequest& request) const
{
    const QStringList mine = myUserIds();
    if (mine.contains(request.toUserId))
        return true;
    if (mine.contains(request.fromUserId))
        return false;
    return emailsMatch(request.toEmail, currentEmail());
}

bool ShareService::isCurrentUserSender(const FriendRequest& request) const
{
    if (myUserIds().contains(request.fromUserId))
        return true;
    return request.fromUserId.isEmpty() && emailsMatch(request.fromEmail, currentEmail());
}

QCoro::Task<bool> ShareService::ensureFreshAuthToken()
{
    const auto user = m_s.auth ? m_s.auth->currentUser() : std::nullopt;
    if (!user) {
        warnAuth(QStringLiteral("ensureFreshAuthToken: no current Firebase user; returning false"));
        co_return false;
    }
    QPointer<ShareService> self(this);
    QCoro::Task<auth::AuthResult<auth::IDTokenResult>> refreshing = m_s.auth->idTokenResult(true);
    const auto token = co_await std::move(refreshing);
    if (!self)
        co_return false;
    if (!token.ok()) {
        warnAuth(QStringLiteral("Firebase ID token force-refresh failed; returning false"), token.error().toString());
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> ShareService::landed(QCoro::Task<docdb::Status> writing,
                                       std::function<void(const docdb::Error&)> fail, const QObject* alsoNeeded)
{
    QPointer<ShareService> self(this);
    const QPointer<const QObject> other(alsoNeeded);
    const docdb::Status failure = co_await std::move(writing);
    if (!self || (alsoNeeded && !other))
        co_return false;
    if (failure) {
        fail(*failure);
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> ShareService::freshTokenOrRefusal()
{
    QPointer<ShareService> self(this);
    QCoro::Task<bool> refreshing = ensureFreshAuthToken();
    const bool fresh = co_await std::move(refreshing);
    if (!self)
        co_return false;
    if (!fresh)
        setShareError(QStringLiteral("Not signed in"));
    co_return fresh;
}

QString ShareService::generateCode()
{
    static const QString alphabet = QStringLiteral("23456789ABCDEFGHJKMNPQRSTUVWXYZ");
    constexpr int size = 31;
    // The largest multiple of 31 below 256: bytes from 248 up are drawn again
    // so every character is equally likely.
    constexpr int limit = 256 - 256 % size;
    QString code;
    while (code.size() < 8) {
        const auto bytes = Crypto::randomBytes(16);
        if (!bytes)
            qFatal("the system's secure random source failed");
        for (const char c : *bytes) {
            const int b = static_cast<unsigned char>(c);
            if (b < limit && code.size() < 8)
                code.append(alphabet.at(b % size));
        }
    }
    return code;
}

QCoro::Task<> ShareService::storeEmailForLookup()
{
    const auto uid = effectiveUid();
    if (!uid)
        co_return;
    QPointer<ShareService> self(this);
    QCoro::Task<std::optional<QString>> resolving = resolvedCurrentUserEmail();
    const std::optional<QString> email = co_await std::move(resolving);
    if (!self)
        co_return;
    if (!email) {
        warn(QStringLiteral("storeEmailForLookup skipped: no verified email on token (#373)"));
        co_return;
    }
    if (!StorePaths::isValidSegment(*email)) {
        warn(QStringLiteral("storeEmailForLookup skipped: the e-mail names no document"));
        co_return;
    }
    const docdb::Map entry{{QStringLiteral("userId"), *uid}, {QStringLiteral("updatedAt"), clock().now()}};
    QCoro::Task<docdb::Status> writing = paths().userEmails().document(*email).set(entry);
    const docdb::Status failure = co_await std::move(writing);
    if (self && failure)
        warn(QStringLiteral("storeEmailForLookup failed"), *failure);
}

} // namespace mk
