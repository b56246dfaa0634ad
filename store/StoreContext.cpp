/*
 * Gives the store's parts their common services and one way to report trouble. A write ends in a
 * callback from keptOrTold(), which logs a failure, notes the sync outcome and, when storage
 * failed, goes to the GUI thread to take the change back and tell the user. A listener's handler
 * is wrapped by whileCurrent(), which drops deliveries of a past generation and reports unreadable
 * documents once the handler has run. The message hooks may be unset; the sentences meant for them
 * are then dropped.
 */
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

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>
#include <type_traits>
#include <utility>

namespace mk {

// services.db must be set, as it is dereferenced here; auth may be null, and the identity,
// settings, clock, log and notifications have defaults. paths is given a function and not a uid,
// so it can follow a change of user.
StoreContext::StoreContext(const StoreServices& services, QObject* parent)
    : QObject(parent),
      db(*services.db),
      auth(services.auth),
      identity(services.identity ? *services.identity : DataIdentity::shared()),
      settings(services.settings ? *services.settings : Settings::standard()),
      clock(Clock::orSystem(services.clock)),
      log(services.log ? *services.log : DiagnosticLog::shared()),
      notifications(services.notifications ? *services.notifications : NotificationService::shared()),
      paths(*services.db, [this] { return effectiveUid(); }),
      m_storedAt(services.storedAt),
      m_keptOnServer(services.keptOnServer)
{
}

std::optional<QString> StoreContext::effectiveUid() const
{
    // The data identity's uid goes before the signed-in account's, so the two can differ;
    // signedInDisplayName() asks the account alone.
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

// Uses nothing of a context object, because keptOrTold() calls it from a callback that may outlive
// the context.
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
    // A document over the size limit would fail again unchanged, so its sentence asks for a
    // shorter text instead of another try.
    const QString sentence = error.tooLarge() ? limitSentence(*error.tooLarge(), what, false)
                                              : notStoredSentence(error, what, again);
    m_notStored({sentence, taskId, QString(), QString(), Undone::nothing, false});
}

void StoreContext::notStored(const docdb::Error& error, const Unkept& unkept) const
{
    if (!m_notStored)
        return;
    const QString what = unkept.what + QStringLiteral(" wasn\u2019t saved");
    // The hint about Copy Text appears only when there is typed text to copy.
    const QString sentence = error.tooLarge() ? limitSentence(*error.tooLarge(), what, !unkept.typed.isEmpty())
                                              : notStoredSentence(error, what, QStringLiteral("try again"));
    m_notStored({sentence, QString(), unkept.typed, unkept.undoneTaskId, unkept.undone, unkept.secondary});
}

QString StoreContext::quoted(const QString& name)
{
    // Long enough to tell tasks apart, short enough for one line of an alert.
    constexpr qsizetype kLongest = 60;
    // Line breaks and runs of spaces become single spaces, so a name of nothing but white space
    // ends up empty and is shown as Untitled, without quotation marks.
    QString shown = name.simplified();
    if (shown.isEmpty())
        return QStringLiteral("Untitled");
    if (shown.size() > kLongest) {
        // One place is left for the ellipsis. A 70-character name whose last space up to index 59
        // is at 52 keeps its first 52 characters; with no space from 30 to 59 it keeps 59, or 58
        // when the cut would split a surrogate pair.
        qsizetype cut = kLongest - 1;
        // At a word's end where there is one in the second half.
        if (const qsizetype space = shown.lastIndexOf(QLatin1Char(' '), cut); space >= kLongest / 2)
            cut = space;
        else if (shown.at(cut - 1).isHighSurrogate())
            --cut;
        shown = shown.left(cut).trimmed() + QChar(0x2026);
    }
    return QStringLiteral("\u201c%1\u201d").arg(shown);
}

// A permission refusal is recognised by its code or, when it arrives under another code, by its
// message. Every other error counts as a storage failure, for which keptOrTold() takes the change
// back.
bool StoreContext::isStorageFailure(const docdb::Error& error)
{
    return error.code != docdb::ErrorCode::permissionDenied &&
           !error.message.contains(QLatin1String("Missing or insufficient permissions"));
}

QString StoreContext::limitSentence(const docdb::Error::TooLarge& size, const QString& what, bool typed)
{
    const QLocale locale;
    // One decimal below 10 MB, none from there on: 1572864 bytes read as 1.5 MB and 12582912 as 12
    // MB, with the decimal sign of the user's locale.
    const auto megabytes = [&](qint64 bytes) {
        return locale.toString(double(bytes) / (1024.0 * 1024.0), 'f', bytes < 10 * 1024 * 1024 ? 1 : 0) +
               QStringLiteral(" MB");
    };
    // The three texts go in with a single arg() call, so a "%2" that happens to stand in `what` is
    // not taken for a place to fill.
    QString sentence = QStringLiteral(
                           "%1: it takes %2, and one item can hold at most %3. What was saved before is kept "
                           "as it was.")
                           .arg(what, megabytes(size.bytes), megabytes(size.limit));
    if (typed)
        sentence += QStringLiteral(" Copy Text keeps what you wrote.");
    return sentence + QStringLiteral(" Make it shorter to save it.");
}

// Goes from the most specific cause to the plainest sentence: server, data folder, database, no
// cause at all. The order matters because "unavailable" is also in the storage list and would
// otherwise blame the disk. Without a server, deadlineExceeded is in neither group and gets the
// plain sentence.
QString StoreContext::notStoredSentence(const docdb::Error& error, const QString& what, const QString& again) const
{
    // Only the storage's own failures name the disk; the database's words
    // are for the log.
    const bool storage = error.code == docdb::ErrorCode::unavailable || error.code == docdb::ErrorCode::dataLoss ||
                         error.code == docdb::ErrorCode::resourceExhausted || error.code == docdb::ErrorCode::internal;
    // With a server keeping the documents, "unavailable" is the server or the
    // network on the way to it, never this computer's disk.
    if (m_keptOnServer &&
        (error.code == docdb::ErrorCode::unavailable || error.code == docdb::ErrorCode::deadlineExceeded))
        return QStringLiteral("%1 because the server can\u2019t be reached. Please %2.").arg(what, again);
    const QString folder = DataFolderState::folder();
    if (storage && !folder.isEmpty())
        return QStringLiteral("%1 because %2. %3, then %4.")
            .arg(what, DataFolderState::describe(folder), DataFolderState::remedy(folder), again);
    if (storage)
        return QStringLiteral("%1 because the task database can\u2019t be written to. Please %2.").arg(what, again);
    return QStringLiteral("%1. Please %2.").arg(what, again);
}

// The callback may run on another thread and after this context is gone. It therefore takes the
// log by pointer, which must outlive it, and looks at self only in the call queued to the GUI
// thread.
docdb::WriteCallback StoreContext::keptOrTold(const QString& failureLog, Unkept unkept)
{
    QPointer<StoreContext> self(this);
    DiagnosticLog* diagnostics = &log;
    auto shared = std::make_shared<const Unkept>(std::move(unkept));
    return [self, diagnostics, failureLog, shared](const docdb::Status& status) {
        // A status that is set holds the error; an empty one means the write succeeded.
        if (status)
            diagnostics->add(DiagnosticLog::Level::Error, QStringLiteral("sync"), failureLog,
                             LoggedError{QStringLiteral("mk::docdb::Error"), status->toString()});
        noteSync(status);
        // A permission refusal has been logged and noted by now, but this callback neither takes
        // the change back nor shows a message for it.
        if (!status || !isStorageFailure(*status))
            return;
        // Completions may run on the database's thread; the screens change
        // on the GUI thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, shared, error = *status] {
                if (!self)
                    return;
                // The change is taken back ahead of the message, so the lists are already right
                // when the user reads it. Being queued, this does not run inside the write's own
                // completion, even on the GUI thread.
                if (shared->takeBack)
                    shared->takeBack();
                self->notStored(error, *shared);
            },
            Qt::QueuedConnection);
    };
}

void StoreContext::noteUnreadable(const QStringList& unreadable)
{
    // A set, so a document reported by several listeners or by repeated deliveries counts once.
    for (const QString& path : unreadable)
        m_unreadablePaths.insert(path);
    const qsizetype count = m_unreadablePaths.size();
    // Speaks up only when the total grows: two unreadable documents are told as "2 items", the
    // same two again stay silent, and a third is told as "3 items", the total and not the
    // difference.
    if (count <= m_unreadableTold)
        return;
    m_unreadableTold = count;
    log.add(DiagnosticLog::Level::Error, QStringLiteral("sync"), QStringLiteral("unreadable_documents: %1").arg(count));
    if (!m_unreadable)
        return;
    const bool one = count == 1;
    const QString items = one ? QStringLiteral("1 item") : QStringLiteral("%1 items").arg(count);
    const QString where = m_storedAt.isEmpty() ? QStringLiteral("on the server")
                                               : QStringLiteral("in \u201c%1\u201d").arg(m_storedAt);
    // For one document this reads "1 item of your data can't be read, so it isn't shown. It is
    // kept as it is", followed by the place. All five parts go in with one arg() call, so a
    // percent sign in the storage place stays as it is.
    m_unreadable(QStringLiteral("%1 of your data can\u2019t be read, so %2 shown. %3 kept as %4 %5; everything "
                                "else is shown as usual.")
                     .arg(items, one ? QStringLiteral("it isn\u2019t") : QStringLiteral("they aren\u2019t"),
                          one ? QStringLiteral("It is") : QStringLiteral("They are"),
                          one ? QStringLiteral("it is") : QStringLiteral("they are"), where));
}

void StoreContext::cannotRead(const QString& what)
{
    // The flag is set in the same step that tests it, so when several lists fail together only the
    // first brings up an alert.
    if (std::exchange(m_toldCannotRead, true) || !m_unreadable)
        return;
    const QString where = m_storedAt.isEmpty() ? QStringLiteral("from the server")
                                               : QStringLiteral("from \u201c%1\u201d").arg(m_storedAt);
    m_unreadable(QStringLiteral("Your %1 can\u2019t be read %2 right now, so none are shown. Nothing has been "
                                "changed; quit and open Marrowick again to try once more.")
                     .arg(what, where));
}

// Remembers the generation at the time of wrapping. A delivery that arrives once isCurrent() no
// longer accepts it, or after the context is gone, is dropped before the handler, so it can't put
// an earlier state's data into the lists.
template <typename Snapshot>
std::function<void(const docdb::Result<Snapshot>&)>
StoreContext::guarded(std::function<void(const docdb::Result<Snapshot>&)> fn)
{
    QPointer<StoreContext> self(this);
    const qint64 generation = m_generation;
    return [self, generation, fn = std::move(fn)](const docdb::Result<Snapshot>& r) {
        if (!self || !self->isCurrent(generation))
            return;
        // Set ahead of the handler, which can thus already rely on it.
        if (!r.ok())
            self->m_heardFailure = true;
        fn(r);
        // Query and row deliveries name their unreadable documents, each in its own way; for a
        // single document neither branch is compiled. self is tested again because the handler may
        // have destroyed the context.
        if constexpr (std::is_same_v<Snapshot, docdb::QuerySnapshot>) {
            // After the handler: the lists are shown before the alert.
            if (self && r.ok() && !r->unreadablePaths().isEmpty())
                self->noteUnreadable(r->unreadablePaths());
        } else if constexpr (std::is_same_v<Snapshot, docdb::RowDelivery>) {
            if (self && r.ok() && !r->unreadable.isEmpty())
                self->noteUnreadable(r->unreadable);
        }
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

docdb::RowCallback StoreContext::whileCurrent(std::function<void(const docdb::Result<docdb::RowDelivery>&)> fn)
{
    return guarded(std::move(fn));
}

} // namespace mk
