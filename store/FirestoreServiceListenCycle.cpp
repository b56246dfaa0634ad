// The listen cycle: resolving the data tree, attaching every part's
// listeners, and detaching everything with the mirrored state.
#include "store/FirestoreService.h"

#include "diagnostics/DiagnosticLog.h"
#include "store/DataIdentity.h"
#include "store/FriendStore.h"
#include "store/NoteStore.h"
#include "store/ProjectStore.h"
#include "store/SettingsMirror.h"
#include "store/SharedTrees.h"
#include "store/StreaksAndCounters.h"
#include "store/TaskLists.h"
#include "store/TemplateStore.h"

#include <QPointer>

namespace mk {

void FirestoreService::startListening()
{
    // The listeners attached stay current until the tree resolves to
    // another user: what they deliver meanwhile is still wanted.
    resolveThenAttach(m_context->generation(), ++m_starts);
}

QCoro::Task<> FirestoreService::resolveThenAttach(qint64 generation, quint64 start)
{
    QPointer<FirestoreService> self(this);
    DataIdentity& identity = m_context->identity;
    co_await identity.resolve(false);
    // A later start or a stop came in between: this start attaches nothing.
    if (!self || start != self->m_starts || !self->m_context->isCurrent(generation))
        co_return;
    // Already listening to that tree, and nothing of it failed: the
    // listeners stay (a failure is tried once more by attaching afresh).
    if (self->m_listeningUid && self->m_listeningUid == self->m_context->effectiveUid() &&
        !self->m_context->heardFailure())
        co_return;
    self->attachListeners();
}

void FirestoreService::attachListeners()
{
    const auto uid = m_context->effectiveUid();
    if (!uid) {
        m_context->log.add(
            DiagnosticLog::Level::Warn, QStringLiteral("sync"),
            QStringLiteral(
                "attachListeners skipped: no userId (currentUser nil, effectiveDataUid nil) — listeners NOT attached"));
        return;
    }
    stopListening();
    m_listeningUid = uid;

    m_taskLists->attach();
    m_projects->attach();
    m_settingsMirror->attach();
    m_friends->attach(*uid);
    m_counters->attach();
    m_notes->attach();
    m_templates->attach();
}

void FirestoreService::stopListening()
{
    m_listeningUid.reset();
    m_context->nextGeneration();
    m_sharedTrees->detach();
    m_settingsMirror->detach();
    m_taskLists->detach();
    m_projects->detach();
    m_notes->detach();
    m_templates->detach();
    m_counters->detach();
    m_friends->detach();
}

} // namespace mk
