#include "store/StoreContext.h"

#include "cloud/docdb/Database.h"
#include "diagnostics/DiagnosticLog.h"
#include "diagnostics/LoggedError.h"
#include "platform/Clock.h"
#include "platform/DataFolderState.h"
#include "platform/Settings.h"
#include "store/AuthAccess.h"
#include "store/DataIdentity.h"
#include "store/NotificationService.h"
#include "store/SyncFailureTracker.h"

#include <QPointer>

namespace mk {

StoreContext::StoreContext(const StoreServices& services, QObject* parent)
    : QObject(parent),
      db(*services.db),
      auth(services.auth),
      identity(services.identity ? *services.identity : DataIdentity::shared()),
      settings(services.settings ? *services.settings : Settings::standard()),
      clock(Clock::orSystem(services.clock)),
      log(services.log ? *services.log : DiagnosticLog::shared()),
      notifications(services.notifications ? *services.notifications : NotificationService::shared()),
      paths(*services.db, [this] { return effectiveUid(); })
{
}

std::optional<QString> StoreContext::effectiveUid() const
{
    if (identity.effectiveDataUid())
        return identity.effectiveDataUid();
    if (auth)
        if (auto user = auth->currentUser())
            return user->uid;
    return std::nullopt;
}

std::optional<QString> StoreContext::signedInDisplayName() const
{
    if (auth)
        if (auto user = auth->currentUser())
            return user->displayName;
    return std::nullopt;
}

void StoreContext::logError(const QString& message, const docdb::Error& error) const
{
    log.add(DiagnosticLog::Level::Error, QStringLiteral("sync"), message,
            LoggedError{QStringLiteral("mk::docdb::Error"), error.toString()});
}

void StoreContext::logWarn(const QString& message, const docdb::Error& error) const
{
    log.add(DiagnosticLog::Level::Warn, QStringLiteral("sync"), message,
            LoggedError{QStringLiteral("mk::docdb::Error"), error.toString()});
}

void StoreContext::logInfo(const QString& message) const
{
    log.add(DiagnosticLog::Level::Info, QStringLiteral("sync"), message);
}

void StoreContext::logErrorMessage(const QString& message) const
{
    log.add(DiagnosticLog::Level::Error, QStringLiteral("sync"), message);
}

void StoreContext::noteSync(const std::optional<docdb::Error>& error)
{
    SyncFailureTracker::noteFromAnyThread(error ? SyncFailureTracker::Outcome::failure
                                                : SyncFailureTracker::Outcome::success);
}

void StoreContext::refuse(const QString& sentence) const
{
    if (m_refusal)
        m_refusal(sentence);
}

void StoreContext::notStored(const docdb::Error& error, bool isAdd, const QString& taskId) const
{
    if (!m_notStored)
        return;
    const QString what = isAdd ? QStringLiteral("This task wasn\u2019t saved")
                               : QStringLiteral("Your change wasn\u2019t saved");
    const QString again = isAdd ? QStringLiteral("add it again") : QStringLiteral("try again");
    // Only the storage's own failures name the disk; the database's words
    // are for the log.
    const bool storage = error.code == docdb::ErrorCode::unavailable || error.code == docdb::ErrorCode::dataLoss ||
                         error.code == docdb::ErrorCode::resourceExhausted || error.code == docdb::ErrorCode::internal;
    const QString folder = DataFolderState::folder();
    QString sentence;
    if (storage && !folder.isEmpty())
        sentence = QStringLiteral("%1 because %2. %3, then %4.")
                       .arg(what, DataFolderState::describe(folder), DataFolderState::remedy(folder), again);
    else if (storage)
        sentence = QStringLiteral("%1 because the task database can\u2019t be written to. Please %2.").arg(what, again);
    else
        sentence = QStringLiteral("%1. Please %2.").arg(what, again);
    m_notStored(sentence, taskId);
}

template <typename Snapshot>
std::function<void(const docdb::Result<Snapshot>&)>
StoreContext::guarded(std::function<void(const docdb::Result<Snapshot>&)> fn)
{
    QPointer<StoreContext> self(this);
    const qint64 generation = m_generation;
    return [self, generation, fn = std::move(fn)](const docdb::Result<Snapshot>& r) {
        if (self && self->isCurrent(generation))
            fn(r);
    };
}

docdb::QueryCallback StoreContext::whileCurrent(std::function<void(const docdb::Result<docdb::QuerySnapshot>&)> fn)
{
    return guarded(std::move(fn));
}

docdb::DocumentCallback
StoreContext::whileCurrent(std::function<void(const docdb::Result<docdb::DocumentSnapshot>&)> fn)
{
    return guarded(std::move(fn));
}

} // namespace mk
