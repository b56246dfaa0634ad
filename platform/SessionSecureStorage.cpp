#include "platform/SessionSecureStorage.h"

#include "platform/KeyringProbe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

namespace mk {

Q_LOGGING_CATEGORY(lcSessionStorage, "mk.securestorage.session")

namespace {

const QByteArray kKeyringWord = "keyring";
const QByteArray kFilesWord = "files";

// Where the files mark an item removed while the keyring may still hold an
// older copy of it.
QString removedMarkService(const QString& service)
{
    return QStringLiteral("removed:") + service;
}

} // namespace

QString SessionSecureStorage::defaultRememberedAnswerPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime) || !QFileInfo(runtime).isDir())
        return {};
    return runtime + QStringLiteral("/Marrowick/keyring");
}

SessionSecureStorage::SessionSecureStorage(Parts parts, QObject* parent) : QObject(parent), m_parts(std::move(parts))
{
    if (!m_parts.rememberedAnswerPath.isEmpty()) {
        QFile remembered(m_parts.rememberedAnswerPath);
        if (remembered.open(QIODevice::ReadOnly)) {
            const QByteArray word = remembered.read(16).trimmed();
            // A keyring remembered from earlier in the session may have
            // gone since (its service stopped, another bus): asked again.
            const bool stale = word == kKeyringWord && m_parts.keyringOnBus && !m_parts.keyringOnBus();
            if (stale) {
                qCInfo(lcSessionStorage).noquote() << "The desktop keyring used earlier in this session is gone; "
                                                      "looking for one again.";
            } else if (word == kKeyringWord || word == kFilesWord) {
                decide(word == kKeyringWord);
                return;
            }
        }
    }
    // No keyring on the bus: nothing to wait for.
    if (!m_parts.probe || (m_parts.keyringOnBus && !m_parts.keyringOnBus())) {
        decide(false);
        return;
    }
    // Queued: the answer may come from inside start(), and moving secrets
    // into the keyring is best done outside the probe's own callbacks.
    connect(m_parts.probe.get(), &KeyringProbe::finished, this, &SessionSecureStorage::decide, Qt::QueuedConnection);
    connect(m_parts.probe.get(), &KeyringProbe::declined, this, &SessionSecureStorage::declineBeforeDecided,
            Qt::QueuedConnection);
    m_parts.probe->start();
}

SessionSecureStorage::~SessionSecureStorage() = default;

void SessionSecureStorage::decide(bool keyringAnswers)
{
    if (m_backend != Backend::undecided)
        return;
    if (keyringAnswers && m_parts.makeKeyring)
        m_keyring = m_parts.makeKeyring();
    if (m_keyring) {
        m_backend = Backend::keyring;
        moveWaitingItemsToKeyring();
    } else {
        m_backend = Backend::files;
        qCInfo(lcSessionStorage).noquote()
            << "No desktop keyring is available; sign-in secrets are kept in owner-only files instead.";
    }
    m_written.clear();
    m_removed.clear();
    remember(m_backend);
    emit backendDecided(m_backend);
}

void SessionSecureStorage::declineBeforeDecided()
{
    if (m_backend != Backend::undecided)
        return;
    m_backend = Backend::files;
    m_written.clear();
    m_removed.clear();
    announceDeclined();
}

void SessionSecureStorage::announceDeclined()
{
    m_declined = true;
    qCInfo(lcSessionStorage).noquote() << "The desktop keyring stayed locked; sign-in secrets are kept in owner-only "
                                          "files until Marrowick quits.";
    emit keyringDeclined();
    emit backendDecided(m_backend);
}

void SessionSecureStorage::giveUpKeyring(const SecretResult& failure)
{
    if (m_backend != Backend::keyring || !(failure.unreachable || failure.declined))
        return;
    m_keyring.reset();
    m_backend = Backend::files;
    m_readAhead.clear();
    m_readingAhead.clear();
    if (failure.declined) {
        // The user's answer for this launch; the next one asks once more.
        announceDeclined();
    } else {
        // The next launch looks for a keyring afresh rather than trusting
        // one that failed.
        forget();
        qCInfo(lcSessionStorage).noquote()
            << "The desktop keyring stopped answering; sign-in secrets are kept in owner-only files instead.";
        emit backendDecided(m_backend);
    }
    finishReadAhead();
}

void SessionSecureStorage::moveWaitingItemsToKeyring()
{
    for (const Item& item : std::as_const(m_removed)) {
        const SecretResult removed = m_keyring->remove(item.first, item.second);
        giveUpKeyring(removed);
        if (!m_keyring)
            return;
        if (!removed.isFailed())
            m_parts.files->remove(removedMarkService(item.first), item.second);
    }
    for (const Item& item : std::as_const(m_written)) {
        const SecretResult held = m_parts.files->get(item.first, item.second);
        if (!held.isOk())
            continue;
        // The file goes only once the keyring has the secret; otherwise it
        // stays where reads still find it.
        const SecretResult moved = m_keyring->set(item.first, item.second, held.value);
        giveUpKeyring(moved);
        if (!m_keyring)
            return;
        if (moved.isOk())
            m_parts.files->remove(item.first, item.second);
    }
}

void SessionSecureStorage::remember(Backend backend) const
{
    if (m_parts.rememberedAnswerPath.isEmpty())
        return;
    QDir().mkpath(QFileInfo(m_parts.rememberedAnswerPath).path());
    QSaveFile file(m_parts.rememberedAnswerPath);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(backend == Backend::keyring ? kKeyringWord : kFilesWord);
        file.commit();
    }
}

void SessionSecureStorage::forget() const
{
    if (!m_parts.rememberedAnswerPath.isEmpty())
        QFile::remove(m_parts.rememberedAnswerPath);
}

SecretResult SessionSecureStorage::get(const QString& service, const QString& account)
{
    if (m_backend == Backend::keyring) {
        // Marked removed while the files served: the keyring's copy is older.
        if (m_parts.files->get(removedMarkService(service), account).isOk()) {
            const bool held = dropReadAhead({service, account});
            const SecretResult removed = m_keyring->remove(service, account);
            giveUpKeyring(removed);
            if (m_backend == Backend::keyring && !removed.isFailed()) {
                m_parts.files->remove(removedMarkService(service), account);
                if (held)
                    m_readAhead.insert({service, account}, SecretResult::notFound());
            }
            return SecretResult::notFound();
        }
        // In keyring mode a file copy is newer than the keyring's: it was
        // written while the files served, and every write to the keyring
        // removes it. It moves into the keyring now.
        const SecretResult fromFiles = m_parts.files->get(service, account);
        if (fromFiles.isOk()) {
            const bool held = dropReadAhead({service, account});
            const SecretResult moved = m_keyring->set(service, account, fromFiles.value);
            giveUpKeyring(moved);
            if (m_backend == Backend::keyring && moved.isOk()) {
                m_parts.files->remove(service, account);
                if (held)
                    m_readAhead.insert({service, account}, fromFiles);
            }
            return fromFiles;
        }
        if (const auto ahead = m_readAhead.constFind({service, account}); ahead != m_readAhead.cend()) {
            const SecretResult answer = *ahead;
            if (answer.isFailed())
                m_readAhead.remove({service, account});
            return answer;
        }
        SecretResult fromKeyring = m_keyring->get(service, account);
        giveUpKeyring(fromKeyring);
        if (m_backend != Backend::keyring)
            return m_parts.files->get(service, account);
        return fromKeyring;
    }
    return m_parts.files->get(service, account);
}

SecretResult SessionSecureStorage::set(const QString& service, const QString& account, const QByteArray& secret)
{
    if (m_backend == Backend::keyring) {
        const bool held = dropReadAhead({service, account});
        SecretResult stored = m_keyring->set(service, account, secret);
        giveUpKeyring(stored);
        if (m_backend == Backend::keyring) {
            // No older copy stays anywhere a read would find it first.
            if (stored.isOk()) {
                m_parts.files->remove(service, account);
                m_parts.files->remove(removedMarkService(service), account);
                if (held)
                    m_readAhead.insert({service, account}, SecretResult::ok(secret));
            }
            return stored;
        }
    }
    if (m_backend == Backend::undecided) {
        m_written.insert({service, account});
        m_removed.remove({service, account});
    }
    const SecretResult stored = m_parts.files->set(service, account, secret);
    if (stored.isOk())
        m_parts.files->remove(removedMarkService(service), account);
    return stored;
}

SecretResult SessionSecureStorage::remove(const QString& service, const QString& account)
{
    if (m_backend == Backend::keyring) {
        const bool held = dropReadAhead({service, account});
        const SecretResult inFiles = m_parts.files->remove(service, account);
        const SecretResult inKeyring = m_keyring->remove(service, account);
        giveUpKeyring(inKeyring);
        if (m_backend == Backend::keyring) {
            if (!inKeyring.isFailed()) {
                m_parts.files->remove(removedMarkService(service), account);
                if (held)
                    m_readAhead.insert({service, account}, SecretResult::notFound());
            }
            return inFiles.isOk() && inKeyring.isNotFound() ? inFiles : inKeyring;
        }
        // The keyring went with the item still in it, maybe: marked below.
    }
    if (m_backend == Backend::undecided) {
        m_written.remove({service, account});
        m_removed.insert({service, account});
    }
    // A keyring seen in this session or a later one may hold an older copy;
    // the mark keeps it from coming back.
    m_parts.files->set(removedMarkService(service), account, QByteArray());
    return m_parts.files->remove(service, account);
}

void SessionSecureStorage::readAhead(const QList<Item>& items, std::function<void()> done)
{
    finishReadAhead();
    m_readAheadDone = std::move(done);
    readNextAhead(items, m_readAheadRound);
}

void SessionSecureStorage::finishReadAhead()
{
    ++m_readAheadRound;
    if (auto done = std::exchange(m_readAheadDone, {}))
        done();
}

void SessionSecureStorage::readNextAhead(QList<Item> items, quint64 round)
{
    if (round != m_readAheadRound)
        return;
    // One at a time, as the launch itself would read them: a keyring that
    // prompts shows one prompt at a time.
    if (m_backend != Backend::keyring || items.isEmpty()) {
        finishReadAhead();
        return;
    }
    const Item item = items.takeFirst();
    m_readingAhead.insert(item);
    m_keyring->getLater(item.first, item.second, this,
                        [this, item, items = std::move(items), round](SecretResult answer) mutable {
                            // Ended meanwhile (the keyring given up): nothing
                            // more is asked.
                            if (round != m_readAheadRound)
                                return;
                            // Written or removed meanwhile: this answer is older.
                            if (m_readingAhead.remove(item)) {
                                giveUpKeyring(answer);
                                if (m_backend == Backend::keyring)
                                    m_readAhead.insert(item, std::move(answer));
                            }
                            readNextAhead(std::move(items), round);
                        });
}

void SessionSecureStorage::goOnWithoutKeyring()
{
    if (m_backend == Backend::undecided)
        declineBeforeDecided();
    else
        giveUpKeyring(SecretResult::failedDeclined(QStringLiteral("the user went on without the keyring")));
}

bool SessionSecureStorage::dropReadAhead(const Item& item)
{
    const bool reading = m_readingAhead.remove(item);
    return m_readAhead.remove(item) > 0 || reading;
}

std::optional<QStringList> SessionSecureStorage::accounts(const QString& service)
{
    if (m_backend == Backend::keyring)
        return m_keyring->accounts(service);
    return m_parts.files->accounts(service);
}

} // namespace mk
