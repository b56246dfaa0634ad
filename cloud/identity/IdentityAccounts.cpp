/*
 * Routes account requests by path: the sign-in page goes to SignInFlow, the JSON routes to
 * SessionApi, and answer applies the size, version, method and content-type checks on the way.
 * Both parts are handed this object and reach the store, clock and settings through it. The store
 * starts in memory; openStore and useStore replace it without carrying anything over, so accounts
 * made earlier are not in the new one. Session tokens and Apple codes are looked up by digest,
 * accounts by normalised address.
 */
#include "cloud/identity/IdentityAccounts.h"

#include "cloud/identity/AccountTokens.h"
#include "cloud/identity/IdentityHttp.h"
#include "cloud/identity/SessionApi.h"
#include "cloud/identity/SignInFlow.h"
#include "cloud/identity/SqliteAccountStore.h"
#include "platform/IdentityEndpoint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpServerResponse>
#include <QLoggingCategory>
#include <mutex>
#include <sys/stat.h>

namespace mk {

namespace {

using nlohmann::json;

constexpr qint64 appleCodeLifetimeMs = 300'000;

// Dotted versions compared component by component; a missing or
// non-numeric component counts as 0.
int compareVersions(const QString& a, const QString& b)
{
    const QStringList left = a.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    const QStringList right = b.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    // Components compare as numbers, so "1.10" is above "1.9", and "1.2" equals "1.2.0".
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const qlonglong l = i < left.size() ? left[i].toLongLong() : 0;
        const qlonglong r = i < right.size() ? right[i].toLongLong() : 0;
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}

QHttpServerResponse discovery(const QUrl& baseUrl)
{
    // The paths appended below begin with a slash, so one at the end of the base is dropped.
    const std::string issuer = baseUrl.toString(QUrl::FullyEncoded | QUrl::StripTrailingSlash).toStdString();
    return IdentityHttp::json(200,
                              json{{"issuer", issuer},
                                   {"authorization_endpoint", issuer + IdentityAccounts::authorizePath.toStdString()},
                                   {"token_endpoint", issuer + IdentityAccounts::exchangePath.toStdString()},
                                   {"response_types_supported", {"code"}},
                                   {"response_modes_supported", {"query"}},
                                   {"grant_types_supported", {"authorization_code", "refresh_token"}},
                                   {"code_challenge_methods_supported", {"S256"}},
                                   {"scopes_supported", {"corvane.account", "openid"}},
                                   {"subject_types_supported", {"public"}},
                                   {"token_endpoint_auth_methods_supported", {"none"}},
                                   {"dpop_signing_alg_values_supported", {"ES256"}}});
}

// installFilter replaces the filter in force; the former one is kept here and called first, or the
// logging rules would stop applying.
QLoggingCategory::CategoryFilter s_nextFilter = nullptr;

// Qt's HTTP server prints whole requests (tokens, codes and proofs among
// them) at debug level; whatever the logging rules say, it stays quiet here.
void keepHttpServerQuiet(QLoggingCategory* category)
{
    if (s_nextFilter)
        s_nextFilter(category);
    // 13 is the length of "qt.httpserver", so the comparison is by prefix and covers its
    // subcategories too.
    if (qstrncmp(category->categoryName(), "qt.httpserver", 13) == 0)
        category->setEnabled(QtDebugMsg, false);
}

} // namespace

// The parts receive *this while the members declared after them are not yet built, so their
// constructors may keep the reference but must not touch those members.
IdentityAccounts::IdentityAccounts(const Clock& clock)
    : m_clock(&clock),
      m_store(SqliteAccountStore::open({})),
      m_signIn(std::make_unique<SignInFlow>(*this)),
      m_sessions(std::make_unique<SessionApi>(*this))
{
    if (!m_store)
        qFatal("SQLite cannot open an in-memory database");
    static std::once_flag quiet;
    // The filter is process-wide: a second installation would store keepHttpServerQuiet as its own
    // predecessor, and it would call itself without end.
    std::call_once(quiet, [] { s_nextFilter = QLoggingCategory::installFilter(&keepHttpServerQuiet); });
}

QString IdentityAccounts::unavailableText() const
{
    // An empty text from the callback falls back to the general sentence as well.
    if (m_unavailableText)
        if (QString text = m_unavailableText(); !text.isEmpty())
            return text;
    return QStringLiteral("Sign-in is unavailable right now.");
}

// Defined here because unique_ptr needs the complete SignInFlow and SessionApi to delete them, and
// the header only declares them.
IdentityAccounts::~IdentityAccounts() = default;

void IdentityAccounts::finishWorkOn(QThread* thread)
{
    m_signIn->finishWorkOn(thread);
}

QStringList IdentityAccounts::paths()
{
    return {discoveryPath, authorizePath, exchangePath, refreshPath, revokePath, appDataTokenPath, appleAuthcodePath};
}

bool IdentityAccounts::handles(const QString& path)
{
    return paths().contains(path);
}

bool IdentityAccounts::openStore(const QString& folder, QString* why, bool* damaged)
{
    if (damaged)
        *damaged = false;
    // Owner-only from the start, like the signing key's folder it shares.
    const QFileInfo info(folder);
    // mkpath makes only the parents; the folder itself comes from mkdir, so it never exists with
    // wider rights than 0700. exists() is false for a dangling link, hence the second test, which
    // leaves such a link to the open below.
    if (!info.exists() && !info.isSymLink() &&
        (!QDir().mkpath(info.absolutePath()) || ::mkdir(QFile::encodeName(folder).constData(), 0700) != 0)) {
        if (why)
            *why = QStringLiteral("cannot make the folder %1").arg(folder);
        return false;
    }
    auto store = SqliteAccountStore::open(QDir(folder).filePath(SqliteAccountStore::fileName), why, damaged);
    if (!store)
        return false;
    // Replaced only after the new store has opened, so a failure leaves the former one in use.
    m_store = std::move(store);
    return true;
}

void IdentityAccounts::useStore(std::unique_ptr<AccountStore> store)
{
    m_store = std::move(store);
}

std::optional<QHttpServerResponse> IdentityAccounts::versionRefusal(const IdentityAccountRequest& request) const
{
    if (m_minimumClientVersion.isEmpty())
        return std::nullopt;
    // A missing header compares like version 0: against a minimum of "1.2" it is refused.
    const QString version = QString::fromUtf8(request.header("corvane-client-version"));
    if (compareVersions(version, m_minimumClientVersion) >= 0)
        return std::nullopt;
    return IdentityHttp::error(426, "client_killed");
}

void IdentityAccounts::answer(const IdentityAccountRequest& request, const QString& path, const QUrl& baseUrl,
                              const Reply& reply)
{
    // Discovery and the sign-in page return before the version check and the deprecation header,
    // which apply to the JSON routes only.
    if (path == discoveryPath)
        return reply(request.method == "GET" ? discovery(baseUrl) : IdentityHttp::error(405, "method_not_allowed"));
    if (request.body.size() > maxBodyBytes)
        return reply(IdentityHttp::error(413, "payload_too_large"));
    if (path == authorizePath) {
        if (request.method == "GET")
            return reply(m_signIn->show(request));
        if (request.method == "POST")
            return m_signIn->submit(request, reply);
        return reply(IdentityHttp::error(405, "method_not_allowed"));
    }

    // The lambda gathers every early return into one answer, so refusals get the deprecation
    // header too.
    QHttpServerResponse answer = [&] {
        if (auto refusal = versionRefusal(request))
            return std::move(*refusal);
        if (request.method != "POST")
            return IdentityHttp::error(405, "method_not_allowed");
        // These two take the whole request for its headers, and come before the content-type check
        // because a revoke has no body.
        if (path == revokePath || path == appDataTokenPath) {
            // Under the base's own path, as the client addressed it.
            const QUrl ownUrl = identityEndpoint(baseUrl, path);
            return path == revokePath ? m_sessions->revoke(request, ownUrl) : m_sessions->appDataToken(request, ownUrl);
        }
        if (!request.isJson())
            return IdentityHttp::error(415, "unsupported_media_type");
        if (path == exchangePath)
            return m_sessions->exchange(request.body);
        if (path == refreshPath)
            return m_sessions->refresh(request.body);
        // Whatever path is left ends up here, so answer must be given only paths that handles
        // accepts.
        return m_sessions->appleAuthcode(request.body);
    }();
    if (!m_deprecationHeader.isEmpty())
        answer.setHeader("Corvane-Deprecation", m_deprecationHeader);
    reply(std::move(answer));
}

AccountStoreResult<bool> IdentityAccounts::liveSessionToken(const QString& cas) const
{
    if (!cas.startsWith(AccountTokens::sessionPrefix))
        return false;
    const auto found = m_store->sessionByToken(AccountTokens::digest(cas));
    if (!found.ok())
        return found.error();
    const std::optional<SessionRecord>& session = *found;
    // A token is already dead in the millisecond it expires.
    return session && !session->revoked && session->casExpiresAtMs > nowMs();
}

bool IdentityAccounts::isLiveSessionToken(const QString& cas) const
{
    const auto live = liveSessionToken(cas);
    // A store error reads as not live here; liveSessionToken keeps the two apart.
    return live.ok() && *live;
}

QString IdentityAccounts::normaliseEmail(const QString& email)
{
    // Storing and looking up share this form, so addresses that differ only in case or outer
    // blanks mean one account.
    return email.trimmed().toLower();
}

bool IdentityAccounts::isPlausibleEmail(const QString& email)
{
    const QString trimmed = email.trimmed();
    if (trimmed.size() < 3 || trimmed.size() > 254 || trimmed.count(QLatin1Char('@')) != 1)
        return false;
    for (const QChar c : trimmed)
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f || QStringLiteral("<>()[]\\,;:\"").contains(c))
            return false;
    const qsizetype at = trimmed.indexOf(QLatin1Char('@'));
    const QString domain = trimmed.mid(at + 1);
    // The index of "@" is also the length of the part before it, which must be 1 to 64. The domain
    // needs an inner dot: "b.c" passes, "b" and ".c" do not.
    return at > 0 && at <= 64 && domain.contains(QLatin1Char('.')) && !domain.startsWith(QLatin1Char('.')) &&
           !domain.endsWith(QLatin1Char('.'));
}

bool IdentityAccounts::isFree(const QString& email) const
{
    // An address the store cannot look up is not taken as free: the
    // account may be there.
    const auto existing = m_store->accountByEmail(normaliseEmail(email));
    return existing.ok() && !existing->has_value();
}

std::optional<QString> IdentityAccounts::createAccount(const QString& email, const QString& password)
{
    // Tested before the hashing to spare its cost for an address that will be refused; addAccount
    // tests again because it is also called directly.
    if (!isPlausibleEmail(email) || !isFree(email))
        return std::nullopt;
    const auto record = ScryptPassword::hash(password, m_settings.passwordCost);
    return record ? addAccount(email, *record) : std::nullopt;
}

std::optional<QString> IdentityAccounts::addAccount(const QString& email, const QByteArray& passwordRecord)
{
    if (!isPlausibleEmail(email) || !isFree(email))
        return std::nullopt;
    std::optional<QString> id;
    if (m_earlierAccount)
        if (auto earlier = m_earlierAccount(normaliseEmail(email));
            earlier && earlier->startsWith(QLatin1String("ca_")))
            if (const auto holder = m_store->account(*earlier); holder.ok() && !holder->has_value())
                id = earlier;
    if (!id)
        id = AccountTokens::newAccountId(m_clock->now());
    if (!id || !m_store->addAccount({*id, normaliseEmail(email), passwordRecord}))
        return std::nullopt;
    return id;
}

QString IdentityAccounts::issueAppleAuthCode(const QString& email)
{
    // An empty code means no secret could be made, and nothing is remembered for it.
    const QString code = AccountTokens::newSecret().value_or(QString());
    if (!code.isEmpty())
        m_appleCodes.insert(AccountTokens::digest(code), {normaliseEmail(email), nowMs() + appleCodeLifetimeMs});
    return code;
}

std::optional<QString> IdentityAccounts::takeAppleCode(const QString& code)
{
    const auto it = m_appleCodes.constFind(AccountTokens::digest(code));
    if (it == m_appleCodes.constEnd())
        return std::nullopt;
    // Copied out, since the erase below ends the entry that the iterator points to.
    const auto [email, expiresAt] = it.value();
    m_appleCodes.erase(it);
    // The entry is gone by now, so a code presented too late is used up as well.
    if (expiresAt < nowMs())
        return std::nullopt;
    return email;
}

} // namespace mk
